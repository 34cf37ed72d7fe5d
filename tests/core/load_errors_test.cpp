// What a load does when its file fails it: cut short while it is read (the
// file layer's seam truncates it between the mapping and the walk), too
// short to be anything, or damaged. The error names the file, the set stays
// as it was, and nothing damaged is ever saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/hostile_files.h"
#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/savefile.h"
#include "library/imagefromfile.h"
#include "library/saveall.h"

using namespace tn;
using namespace tn::test;

namespace {

constexpr std::size_t kImageBytes = 64 * 1024;
constexpr int kImages = 8;

// Files whose directories come first and whose images span many pages: cut
// at a quarter, the directories stay and most images go.
struct Shape {
  const char *name;
  Bytes file;
};
std::vector<Shape> shapes() {
  return {{"many.dll", ManyImagesPe(kImages, kImageBytes)},
          {"many.icl", ManyImagesIcl(kImages, kImageBytes)},
          {"many.ico", ManyImagesIco(kImages, kImageBytes)}};
}

// Truncates the file named path to `size` bytes as soon as it is mapped.
class TruncateOnMap final {
public:
  TruncateOnMap(std::string path, std::size_t size) {
    TMappedFile::SetMappedHook([path = std::move(path), size](const std::string &fileName) {
      if (fileName == path) {
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
      }
    });
  }
  ~TruncateOnMap() { TMappedFile::SetMappedHook({}); }
  TruncateOnMap(const TruncateOnMap &) = delete;
  TruncateOnMap &operator=(const TruncateOnMap &) = delete;
};

std::string loadError(TWorkspace &ws, const std::string &path) {
  try {
    ws.LoadFile(path);
  } catch (const Exception &e) {
    return e.what();
  }
  return {};
}

} // namespace

TEST(LoadErrors, AFileCutShortWhileItIsReadFailsTheLoadAndKeepsTheSet) {
  for (const auto &shape : shapes()) {
    for (TByteHolding holding : kHoldings) {
      TLoadCase c(shape.name, shape.file, holding);
      const std::string &path = c.path;
      TWorkspace &ws = c.ws;
      ws.WorkSet().Icons().AddIcon("kept", std::make_unique<TAdvancedIcon>());
      {
        const TruncateOnMap cut(path, shape.file.size() / 4);
        EXPECT_EQ(loadError(ws, path), path + ": Stream read error") << shape.name;
      }
      ASSERT_EQ(ws.WorkSet().Icons().Count(), 1) << shape.name;
      EXPECT_EQ(ws.WorkSet().Icons().Strings(0), "kept");
      // What is left of the file reads as far as it goes, nothing more.
      EXPECT_EQ(std::filesystem::file_size(path), shape.file.size() / 4);
    }
  }
}

TEST(LoadErrors, ACutInsideTheLastPageFailsTheLoadAsWell) {
  // The lost bytes read as zeros there, without a fault: the file's size
  // tells.
  const Bytes ico = MakeIco({DibEntry(16, 16, 4), DibEntry(32, 32, 8)});
  for (TByteHolding holding : kHoldings) {
    TLoadCase c("short.ico", ico, holding);
    const TruncateOnMap cut(c.path, ico.size() - 10);
    EXPECT_EQ(loadError(c.ws, c.path), c.path + ": Stream read error");
    EXPECT_EQ(c.ws.WorkSet().Icons().Count(), 0);
  }
}

TEST(LoadErrors, BytesLostAfterTheLoadAreNeverSaved) {
  // A set holding views of its files (the command line's) checks them
  // before anything is written: the write fails naming the file that shrank
  // and leaves no output; a set holding copies saves what it read.
  for (const auto &shape : shapes()) {
    for (TByteHolding holding : kHoldings) {
      TLoadCase c(shape.name, shape.file, holding);
      const std::string &path = c.path;
      TWorkspace &ws = c.ws;
      ws.LoadFile(path);
      const TIconList &set = ws.WorkSet().Icons();
      ASSERT_GE(set.Count(), 1) << shape.name;
      const TAdvancedIcon &last = *set.Objects(set.Count() - 1);
      TMemorySink before;
      last.SaveToStream(before);
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(shape.file.size() / 4)), 0);

      const std::string ico = c.dir.file("out.ico");
      const std::string icl = c.dir.file("out.icl");
      if (holding == TByteHolding::FileViews) {
        try {
          last.SaveToFile(ico);
          ADD_FAILURE() << shape.name << ": saved bytes the file lost";
        } catch (const ELoadError &e) {
          EXPECT_EQ(std::string(e.what()), path + ": Stream read error") << shape.name;
        }
        EXPECT_THROW(ws.WorkSet().SaveToFile(icl), ELoadError) << shape.name;
        EXPECT_FALSE(std::filesystem::exists(ico)) << shape.name;
        EXPECT_FALSE(std::filesystem::exists(icl)) << shape.name;
      } else {
        last.SaveToFile(ico);
        EXPECT_EQ(ReadFile(ico), before.Bytes()) << shape.name;
        ws.WorkSet().SaveToFile(icl);
        EXPECT_TRUE(std::filesystem::exists(icl)) << shape.name;
      }
    }
  }
}

// Runs step once, as the first file of a save is opened: a file cut while
// a save reads it.
class OnFirstSave final {
public:
  explicit OnFirstSave(std::function<void()> step) {
    TSaveFile::SetOpenedHook([step = std::move(step), done = false](const std::string &) mutable {
      if (!std::exchange(done, true))
        step();
    });
  }
  ~OnFirstSave() { TSaveFile::SetOpenedHook({}); }
  OnFirstSave(const OnFirstSave &) = delete;
  OnFirstSave &operator=(const OnFirstSave &) = delete;
};

// The three saves of a set: its last icon as .ico, the set as .icl, every
// icon into a folder. What each wrote, as one byte string per file.
struct SetSave {
  const char *name;
  std::function<void(TWorkspace &ws, const std::string &out)> run;
};
const SetSave kSetSaves[] = {
    {"icon",
     [](TWorkspace &ws, const std::string &out) {
       const TIconList &set = ws.WorkSet().Icons();
       set.Objects(set.Count() - 1)->SaveToFile(out);
     }},
    {"library", [](TWorkspace &ws, const std::string &out) { ws.WorkSet().SaveToFile(out); }},
    {"folder",
     [](TWorkspace &ws, const std::string &out) {
       std::filesystem::create_directory(out);
       SaveAllIcons(ws.WorkSet().Icons(), out, "", nullptr);
     }},
};

std::vector<Bytes> savedBytes(const std::string &out) {
  std::vector<Bytes> files;
  if (std::filesystem::is_directory(out)) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(out))
      names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    for (const auto &name : names)
      files.push_back(ReadFile(name));
  } else if (std::filesystem::exists(out)) {
    files.push_back(ReadFile(out));
  }
  return files;
}

TEST(LoadErrors, AFileCutInsideItsLastPageWhileItIsSavedIsNeverSavedAsWhole) {
  // The .ico file ends with image bytes. Cut inside its last page as the
  // first output is opened, the bytes lost read as zeros without a fault:
  // a set of views fails the save naming the file, and writes nothing; a
  // set of copies saves what it read.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const Bytes file = ManyImagesIco(kImages, kImageBytes);
  const std::size_t tail = file.size() % page != 0 ? file.size() % page : page;
  const std::size_t cut = file.size() - tail / 2;
  for (const SetSave &save : kSetSaves) {
    for (TByteHolding holding : kHoldings) {
      SCOPED_TRACE(std::string(save.name) +
                   (holding == TByteHolding::FileViews ? " views" : " copies"));
      TLoadCase c("many.ico", file, holding);
      c.ws.LoadFile(c.path);
      const std::string ref = c.dir.file("ref");
      save.run(c.ws, ref);
      const std::string out = c.dir.file("out");
      const OnFirstSave truncate(
          [&] { EXPECT_EQ(::truncate(c.path.c_str(), static_cast<off_t>(cut)), 0); });
      if (holding == TByteHolding::FileViews) {
        try {
          save.run(c.ws, out);
          ADD_FAILURE() << "saved bytes the file lost";
        } catch (const ELoadError &e) {
          EXPECT_EQ(std::string(e.what()), c.path + ": Stream read error");
        }
        EXPECT_TRUE(savedBytes(out).empty());
      } else {
        save.run(c.ws, out);
        EXPECT_EQ(savedBytes(out), savedBytes(ref));
      }
      EXPECT_EQ(std::filesystem::file_size(c.path), cut);
    }
  }
}

// For each shape and save: a set of views of the file, loaded, and its
// save written whole as ref, handed to step(c, shape, save, ref).
template <typename Step> void eachLoadedSave(Step step) {
  for (const auto &shape : shapes()) {
    for (const SetSave &save : kSetSaves) {
      SCOPED_TRACE(std::string(shape.name) + " " + save.name);
      TLoadCase c(shape.name, shape.file, TByteHolding::FileViews);
      c.ws.LoadFile(c.path);
      const std::string ref = c.dir.file("ref");
      save.run(c.ws, ref);
      step(c, shape, save, ref);
    }
  }
}

TEST(LoadErrors, PagesReadBeforeTheyWereLostAreNeverSavedEither) {
  // Read whole before the cut (at a page's start, half-way), the lost
  // pages leave the mapping all the same: the save fails naming the file,
  // and whatever it wrote before is whole.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  eachLoadedSave(
      [&](TLoadCase &c, const Shape &shape, const SetSave &save, const std::string &ref) {
        std::uint64_t sum = 0;
        const TIconList &set = c.ws.WorkSet().Icons();
        for (int i = 0; i < set.Count(); ++i)
          for (std::uint16_t k = 0; k < set.Objects(i)->Images().Count(); ++k)
            for (std::uint8_t b : set.Objects(i)->Images().Get(k)->Data)
              sum += b;
        EXPECT_GT(sum, 0u);
        const std::size_t cut = shape.file.size() / 2 / page * page;
        ASSERT_EQ(::truncate(c.path.c_str(), static_cast<off_t>(cut)), 0);
        const std::string out = c.dir.file("out");
        try {
          save.run(c.ws, out);
          ADD_FAILURE() << "saved bytes the file lost";
        } catch (const ELoadError &e) {
          EXPECT_EQ(std::string(e.what()), c.path + ": Stream read error");
        }
        const std::vector<Bytes> whole = savedBytes(ref);
        for (const Bytes &saved : savedBytes(out))
          EXPECT_NE(std::find(whole.begin(), whole.end(), saved), whole.end());
      });
}

TEST(LoadErrors, AFileReplacedUnderItsNameByAShorterOneLeavesTheBytesHeldWhole) {
  // Renamed over, the file mapped keeps its bytes: the set saves what it
  // read, though the file now under the name is shorter.
  eachLoadedSave([](TLoadCase &c, const Shape &shape, const SetSave &save, const std::string &ref) {
    WriteFile(c.path + ".new", Bytes(shape.file.begin(), shape.file.begin() + 100));
    ASSERT_EQ(::rename((c.path + ".new").c_str(), c.path.c_str()), 0);
    const std::string out = c.dir.file("out");
    save.run(c.ws, out);
    EXPECT_EQ(savedBytes(out), savedBytes(ref));
    EXPECT_FALSE(savedBytes(out).empty());
  });
}

TEST(LoadErrors, FilesTooShortForAnyHeaderAddNothingAndTheLoadGoesOn) {
  TempDir dir;
  TWorkspace ws;
  for (std::size_t n = 0; n <= 5; ++n) {
    const std::string path = dir.file("short" + std::to_string(n) + ".ico");
    WriteFile(path, Bytes(n, 0)); // zeros: the start of a valid header
    EXPECT_NO_THROW(ws.LoadFile(path)) << n;
  }
  WriteFile(dir.file("notes.txt"),
            Bytes{'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', '\n'});
  ws.LoadFile(dir.file("notes.txt"));
  WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 4)}));
  ws.LoadFile(dir.file("a.ico"));
  ASSERT_EQ(ws.WorkSet().Icons().Count(), 1);
  EXPECT_EQ(ws.WorkSet().Icons().Strings(0), "A_0");
}

TEST(LoadErrors, EveryLoadErrorNamesItsFile) {
  TempDir dir;
  // An image resource the group names is missing.
  PeSpec spec;
  spec.resources = {
      {TResName(RT_ICON), TResName(1), 0, MakeDibImage(16, 16, 4)},
      {TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup({{16, 4, 40, 1}, {16, 4, 40, 5}})}};
  const std::string dll = dir.file("missing.dll");
  WriteFile(dll, BuildPe(spec).bytes);
  // An .ico entry whose image lies past the end of the file.
  Bytes ico = MakeIco({DibEntry(16, 16, 4)});
  put32(ico, 6 + 12, 0x7FFFFFF0u);
  const std::string cut = dir.file("cut.ico");
  WriteFile(cut, ico);
  const std::string gone = dir.file("gone.ico");

  struct Case {
    std::string file, message;
    std::string cli; // the command line's line: the file in front, once
  };
  const Case cases[] = {{dll, dll + ": Resource 5 not found", dll + ": Resource 5 not found."},
                        {cut, cut + ": Stream read error", cut + ": Stream read error."},
                        {gone, "Cannot open file " + gone + ": No such file or directory",
                         gone + ": Cannot open file: No such file or directory."}};
  for (const auto &c : cases) {
    TWorkspace ws;
    ws.WorkSet().Icons().AddIcon("kept", std::make_unique<TAdvancedIcon>());
    EXPECT_EQ(loadError(ws, c.file), c.message);
    EXPECT_EQ(ws.WorkSet().Icons().Count(), 1);
    auto r = RunCommand(Cli() + " list " + ShellWord(c.file));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out, "tessellon-cli: " + c.cli + "\n");
    // The same bytes on standard input are called "-".
    if (c.message.rfind(c.file + ": ", 0) == 0) {
      auto in = RunCommand(Cli() + " list - < " + ShellWord(c.file));
      EXPECT_EQ(in.code, 1) << in.out;
      EXPECT_EQ(in.out, "tessellon-cli: -" + c.message.substr(c.file.size()) + ".\n");
    }
  }
  EXPECT_THROW(LoadImageFromFile(cut), ELoadError);
}

TEST(LoadErrors, BytesHeldInMemoryLoadAsTheirFileWouldUnderTheNameTheyAreHeldBy) {
  // Whole and cut short, good and damaged: the same outcome from the file
  // and from its bytes in memory, but for the names. The icons are named
  // after the name they are loaded for, their source and every error after
  // the name the bytes are held by.
  std::vector<Shape> inputs = shapes();
  const std::size_t wholeShapes = inputs.size();
  for (std::size_t i = 0; i < wholeShapes; ++i) {
    const Bytes &whole = inputs[i].file;
    inputs.push_back({inputs[i].name, Bytes(whole.begin(), whole.begin() + whole.size() / 4)});
  }
  PeSpec spec; // a group naming an image resource the module lacks
  spec.resources = {
      {TResName(RT_ICON), TResName(1), 0, MakeDibImage(16, 16, 4)},
      {TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup({{16, 4, 40, 1}, {16, 4, 40, 5}})}};
  inputs.push_back({"missing.dll", BuildPe(spec).bytes});
  inputs.push_back({"short.ico", Bytes(3, 0)});
  int failed = 0, loaded = 0;
  for (const auto &input : inputs) {
    for (TByteHolding holding : kHoldings) {
      const std::string what =
          std::string(input.name) + " of " + std::to_string(input.file.size()) + " bytes";
      TLoadCase c(input.name, input.file, holding);
      const std::string fromFile = loadError(c.ws, c.path);
      TWorkspace held;
      held.SetByteHolding(holding);
      std::string fromMemory;
      try {
        held.LoadFile(TMappedFile::FromBytes("-", input.file), "stdin");
      } catch (const Exception &e) {
        fromMemory = e.what();
      }
      if (!fromFile.empty()) {
        ++failed;
        ASSERT_EQ(fromFile.rfind(c.path + ": ", 0), 0u) << what << ": " << fromFile;
        EXPECT_EQ(fromMemory, "-" + fromFile.substr(c.path.size())) << what;
        EXPECT_EQ(held.WorkSet().Icons().Count(), 0) << what;
        continue;
      }
      EXPECT_EQ(fromMemory, "") << what;
      const TIconList &mine = held.WorkSet().Icons();
      const TIconList &theirs = c.ws.WorkSet().Icons();
      ASSERT_EQ(mine.Count(), theirs.Count()) << what;
      loaded += mine.Count() > 0;
      for (int k = 0; k < mine.Count(); ++k) {
        EXPECT_EQ(mine.Strings(k), "STDIN_" + std::to_string(k)) << what;
        EXPECT_EQ(mine.Objects(k)->Source().File, "-") << what;
        const TIconImageList &a = mine.Objects(k)->Images();
        const TIconImageList &b = theirs.Objects(k)->Images();
        ASSERT_EQ(a.Count(), b.Count()) << what;
        for (std::uint16_t j = 0; j < a.Count(); ++j) {
          EXPECT_EQ(a.Get(j)->EntryInfo(), b.Get(j)->EntryInfo()) << what;
          EXPECT_TRUE(std::ranges::equal(a.Get(j)->Bytes(), b.Get(j)->Bytes())) << what;
        }
      }
    }
  }
  // Both outcomes were seen.
  EXPECT_GT(failed, 0);
  EXPECT_GT(loaded, 0);
}

TEST(LoadErrorsDeathTest, FaultsOutsideTheFilesLayerStillEndTheProcess) {
  // Only mappings the file layer made are repaired: a mapping of its own
  // that loses its pages, and a SIGBUS sent, end the process as before.
  TempDir dir;
  const std::string path = dir.file("own.bin");
  WriteFile(path, Bytes(1 << 16, 1));
  { const TMappedFile installed(path); } // the handler is in place from here on
  EXPECT_DEATH(
      {
        const int fd = ::open(path.c_str(), O_RDWR);
        auto *p = static_cast<volatile const std::uint8_t *>(
            ::mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, fd, 0));
        (void)::ftruncate(fd, 0);
        std::fprintf(stderr, "%d\n", p[1 << 15]);
      },
      "");
  EXPECT_DEATH(::kill(::getpid(), SIGBUS), "");
}

TEST(LoadErrors, AModuleCutShortOnDiskSaysWhichResourceItLost) {
  // The headers name more bytes than the file holds: the resource whose
  // bytes went is named, and the file is still refused. A resource that
  // points beyond its own section is damaged, not cut: it stays "not found".
  const Bytes icon1 = MakeDibImage(16, 16, 4, 1);
  const Bytes icon2 = MakeDibImage(32, 32, 8, 2);
  const Bytes group = MakeGroup({{16, 4, static_cast<std::uint32_t>(icon1.size()), 1},
                                 {32, 8, static_cast<std::uint32_t>(icon2.size()), 2}});
  const PeResource i1{TResName(RT_ICON), TResName(1), 0, icon1};
  const PeResource i2{TResName(RT_ICON), TResName(2), 0, icon2};
  const PeResource g{TResName(RT_GROUP_ICON), TResName(std::string("IDI_MAIN")), 0, group};
  struct Case {
    const char *name;
    std::vector<PeResource> resources; // in the order of their bytes
    std::size_t lastBytes;             // of the last resource's bytes, kept
    bool damaged;                      // its size field instead points past its section
    const char *message;               // after the file's name
  };
  const Case cases[] = {
      {"group.dll",
       {i1, i2, g},
       4,
       false,
       ": Cut short: resource IDI_MAIN lies past the end of the file"},
      {"image.dll",
       {g, i1, i2},
       100,
       false,
       ": Cut short: resource 2 lies past the end of the file"},
      {"gone.dll", {g, i1, i2}, 0, false, ": Cut short: resource 2 lies past the end of the file"},
      {"damaged.dll", {g, i1, i2}, icon2.size(), true, ": Resource 2 not found"},
  };
  TempDir dir;
  for (const Case &c : cases) {
    PeSpec spec;
    spec.resources = c.resources;
    PeImage img = BuildPe(spec);
    if (c.damaged)
      put32(img.bytes, img.dataEntries.back() + 4, 0x7FFFFFFF);
    img.bytes.resize(img.data.back() + c.lastBytes);
    const std::string path = dir.file(c.name);
    WriteFile(path, img.bytes);
    TWorkspace ws;
    ws.WorkSet().Icons().AddIcon("kept", std::make_unique<TAdvancedIcon>());
    EXPECT_EQ(loadError(ws, path), path + c.message) << c.name;
    EXPECT_EQ(ws.WorkSet().Icons().Count(), 1) << c.name;
    auto r = RunCommand(Cli() + " list " + ShellWord(path));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(path + c.message + ".\n"), std::string::npos) << r.out;
  }
}
