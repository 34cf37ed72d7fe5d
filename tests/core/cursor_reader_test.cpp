// The cursor readers on files built in memory: .cur files, .ani animations
// and the cursor resources of PE modules, with the damaged and lying shapes
// each must refuse with a clear error.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "core/pe_builder.h"
#include "cursors/cursorformat.h"
#include "cursors/cursorreader.h"
#include "cursors/xcursortheme.h"
#include "modules/pemodule.h"
#include "support/testsupport.h"

namespace tn::test {
namespace {

// The side serves as both width and height. x and y are the hotspot, or the planes and bit count
// when the file is built as an icon.
struct CurImage {
  int side;
  int bpp;
  std::uint16_t x, y;
};

// A .cur file (or, with type 1, an .ico) of DIB images with hotspots.
Bytes MakeCur(const std::vector<CurImage> &images, std::uint16_t type = 2) {
  // A cursor directory has the layout of an icon directory, except that the two 16-bit fields for
  // planes and bit count hold the hotspot. That lets the icon builder do the work, with the type
  // word patched afterwards.
  std::vector<IcoImage> entries;
  for (const CurImage &im : images) {
    // The last argument seeds the pixel content with side plus depth, so images differ and a test
    // can rebuild the exact bytes from the two numbers.
    IcoImage e = DibEntry(im.side, im.side, im.bpp, static_cast<std::uint8_t>(im.side + im.bpp));
    e.planes = im.x;
    e.bitCount = im.y;
    entries.push_back(std::move(e));
  }
  Bytes b = MakeIco(entries);
  put16(b, 2, type);
  return b;
}

// The id must have four characters, which is why "seq " carries a blank.
void appendChunk(Bytes &out, const char *id, const Bytes &data) {
  out.insert(out.end(), id, id + 4);
  // The size counts the data without the padding byte, so a reader has to round up by itself to
  // find the next chunk.
  append32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1)
    out.push_back(0);
}

Bytes words(const std::vector<std::uint32_t> &values) {
  Bytes b;
  for (std::uint32_t v : values)
    append32(b, v);
  return b;
}

// The defaults describe a sound animation. A test changes one field to make one lie, and the rest
// keeps agreeing with the frames.
struct AniSpec {
  std::vector<Bytes> frames;
  std::uint32_t frameCount = 0; // 0: as many as frames
  std::uint32_t steps = 0;      // 0: as many as frames, or the sequence
  std::uint32_t rate = 10;
  std::uint32_t flags = cur::kAfIcon;
  // Unset means that the chunk is missing altogether, which is a different file from one with an
  // empty chunk.
  std::optional<std::vector<std::uint32_t>> rates, sequence;
  std::uint32_t anihSize = 36;
};

// The offsets are relied on by the tests that patch bytes: the RIFF size at 4, "ACON" at 8, the
// anih chunk at 12 with its size at 16 and its data from 20 to 55.
Bytes MakeAni(const AniSpec &s) {
  Bytes body = {'A', 'C', 'O', 'N'};
  const std::uint32_t frames =
      s.frameCount ? s.frameCount : static_cast<std::uint32_t>(s.frames.size());
  // An explicit step count wins, then the length of the sequence, then the frame count. Setting
  // steps and sequence together therefore makes them disagree on purpose.
  const std::uint32_t steps = s.steps      ? s.steps
                              : s.sequence ? static_cast<std::uint32_t>(s.sequence->size())
                                           : frames;
  Bytes anih = words({36, frames, steps, 0, 0, 0, 0, s.rate, s.flags});
  // The first word goes on saying 36 after the cut, so a shorter anihSize shows up in the size of
  // the chunk.
  anih.resize(s.anihSize);
  appendChunk(body, "anih", anih);
  if (s.rates)
    appendChunk(body, "rate", words(*s.rates));
  if (s.sequence)
    appendChunk(body, "seq ", words(*s.sequence));
  Bytes list = {'f', 'r', 'a', 'm'};
  for (const Bytes &f : s.frames)
    appendChunk(list, "icon", f);
  appendChunk(body, "LIST", list);
  Bytes out = {'R', 'I', 'F', 'F'};
  // The RIFF size counts from "ACON" on and leaves out the first 8 bytes. Tests that insert bytes
  // later set it to the file size minus 8 for the same reason.
  append32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The frames differ in depth and hotspot, so a test can tell which of the two it got.
AniSpec twoFrames() {
  AniSpec s;
  s.frames = {MakeCur({{32, 32, 3, 4}}), MakeCur({{32, 8, 5, 6}})};
  return s;
}

TCursor readAni(const Bytes &b) {
  // The budget is derived from the length of the input, so what a file may make the reader take in
  // grows with its real size and not with the sizes it claims.
  TByteBudget budget(b.size());
  return ReadAniCursor({ByteReader(b), nullptr}, budget);
}

TCursorFrame readCur(const Bytes &b, bool allowIcon = false) {
  TByteBudget budget(b.size());
  return ReadCurFrame({ByteReader(b), nullptr}, budget, allowIcon);
}

// The fixed text for no exception makes a wrongly accepted file fail the comparison with a
// readable message. Types outside ECursorError are not caught here.
std::string errorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const ECursorError &e) {
    return e.what();
  }
  return "(no error)";
}

TEST(CurFile, ImagesKeepTheirHotspotsSidesAndBytes) {
  const Bytes b = MakeCur({{32, 32, 7, 18}, {48, 1, 10, 20}, {16, 4, 15, 0}});
  const TCursorFrame frame = readCur(b);
  ASSERT_EQ(frame.Images.size(), 3u);
  EXPECT_FALSE(frame.FromIcon);
  // Each row is side, depth, x and y. The third hotspot lies on the last column and the first row,
  // the edges of what a 16 pixel image allows.
  const std::array<std::array<int, 4>, 3> want = {
      {{32, 32, 7, 18}, {48, 1, 10, 20}, {16, 4, 15, 0}}};
  for (std::size_t i = 0; i < 3; ++i) {
    const TCursorImage &im = frame.Images[i];
    EXPECT_EQ(im.PixelWidth(), want[i][0]);
    EXPECT_EQ(im.PixelHeight(), want[i][0]);
    EXPECT_EQ(im.BitDepth(), want[i][1]);
    EXPECT_EQ(im.XHotspot, want[i][2]);
    EXPECT_EQ(im.YHotspot, want[i][3]);
    EXPECT_EQ(im.Data, MakeDibImage(want[i][0], want[i][0], want[i][1],
                                    static_cast<std::uint8_t>(want[i][0] + want[i][1])));
  }
}

// The equality is byte for byte, so the order of the images, their offsets and the hotspots in the
// directory all have to survive reading and writing.
TEST(CurFile, WrittenAgainGivesTheSameFile) {
  const Bytes b = MakeCur({{32, 32, 7, 18}, {48, 1, 10, 20}});
  TCursor cursor;
  cursor.Frames.push_back(readCur(b));
  EXPECT_EQ(cursor.FileBytes(), b);
}

TEST(CurFile, DamagedOrLyingFilesAreRefused) {
  // Two images let a case show which one the error names: damage to the first entry reports image
  // 0, a cut at the end reports image 1.
  const Bytes good = MakeCur({{32, 32, 1, 1}, {16, 8, 2, 2}});
  struct Case {
    const char *what;
    std::function<Bytes()> make;
    const char *error;
  };
  const std::vector<Case> cases = {
      {"an icon",
       [&] {
         Bytes b = good;
         put16(b, 2, 1);
         return b;
       },
       "Not a cursor file (its header says type 1)"},
      {"a reserved word",
       [&] {
         Bytes b = good;
         // The type word is still 2 here. The first word must be 0, and the message quotes the
         // type although the other word is at fault.
         put16(b, 0, 1);
         return b;
       },
       "Not a cursor file (its header says type 2)"},
      {"a header cut short", [&] { return Bytes(good.begin(), good.begin() + 5); },
       "Cursor file is too short for its header"},
      {"a count that lies",
       [&] {
         Bytes b = good;
         // 9000 entries of 16 bytes would need 144,000 bytes, far more than the file has. The
         // count is checked against the length before entries are read.
         put16(b, 4, 9000);
         return b;
       },
       "Cursor directory names 9000 images and holds"},
      {"an image past the end",
       [&] {
         Bytes b = good;
         // The second image ends exactly at the end of the file, so one byte less is enough to put
         // it outside.
         b.resize(b.size() - 1);
         return b;
       },
       "Cursor image 1 lies past the end of the file"},
      {"an offset past the end",
       [&] {
         Bytes b = good;
         // Entry 0 starts at 6 and its offset field lies 12 bytes in. The value is so close to the
         // 32-bit limit that adding the image size in 32 bits would wrap to a small number and
         // look valid.
         put32(b, 6 + 12, 0xFFFFFFF0u);
         return b;
       },
       "Cursor image 0 lies past the end of the file"},
      {"an image of no bytes",
       [&] {
         Bytes b = good;
         put32(b, 6 + 8, 0);
         return b;
       },
       "Cursor image 0 has no bytes"},
  };
  for (const Case &c : cases) {
    const Bytes b = c.make();
    // Finding the text at position 0 means that the message starts with it. Some messages go on
    // with numbers that the table leaves out.
    EXPECT_EQ(errorOf([&] { readCur(b); }).rfind(c.error, 0), 0u)
        << c.what << ": " << errorOf([&] { readCur(b); });
  }
}

TEST(CurFile, ManyEntriesNamingOneImageExceedTheBudget) {
  Bytes b = MakeCur({{64, 32, 0, 0}});
  // 3000 entries, all naming the one 16 KB image: 48 MB named by 64 KB.
  const Bytes entry(b.begin() + 6, b.begin() + 22);
  const Bytes image(b.begin() + 22, b.end());
  Bytes many = {0, 0, 2, 0};
  append16(many, 3000);
  for (int i = 0; i < 3000; ++i) {
    many.insert(many.end(), entry.begin(), entry.end());
    // The last four bytes of an entry are its offset. They all point behind the directory, to 6 +
    // 16 * 3000 = 48,006, where the one image is placed.
    put32(many, many.size() - 4, 6 + 16 * 3000);
  }
  many.insert(many.end(), image.begin(), image.end());
  TByteBudget budget(many.size());
  // Each entry is valid by itself and passes the range checks. What stops the file is the sum over
  // the entries.
  EXPECT_THROW(ReadCurFrame({ByteReader(many), nullptr}, budget), EBudgetError);
}

// Four steps share two frames: the sequence maps a step to a frame, and the rates belong to the
// steps, not to the frames.
TEST(AniFile, FramesStepsRatesAndSequence) {
  AniSpec s = twoFrames();
  s.rates = std::vector<std::uint32_t>{6, 12, 6, 3};
  s.sequence = std::vector<std::uint32_t>{0, 1, 0, 1};
  s.flags |= cur::kAfSequence;
  const Bytes b = MakeAni(s);
  const TCursor c = readAni(b);
  EXPECT_EQ(c.Kind, TCursorKind::Ani);
  ASSERT_EQ(c.Frames.size(), 2u);
  EXPECT_EQ(c.Sequence, (std::vector<std::uint32_t>{0, 1, 0, 1}));
  EXPECT_EQ(c.Rates, (std::vector<std::uint32_t>{6, 12, 6, 3}));
  EXPECT_EQ(c.Frames[1].Images[0].XHotspot, 5);
  EXPECT_EQ(c.Frames[1].Images[0].BitDepth(), 8);
  // Written as stored.
  EXPECT_EQ(c.FileBytes(), b);
}

TEST(AniFile, WithoutRateOrSequenceEveryStepShowsItsFrameAtTheDisplayRate) {
  AniSpec s = twoFrames();
  // A rate other than the spec's default of 10 shows that the value comes from the header of the
  // file.
  s.rate = 7;
  const TCursor c = readAni(MakeAni(s));
  EXPECT_EQ(c.Sequence, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(c.Rates, (std::vector<std::uint32_t>{7, 7}));
}

TEST(AniFile, IconFramesHaveTheirHotspotsInTheCentre) {
  AniSpec s;
  // Type 1 makes the same two words mean 1 plane and 32 bits. They must not be read as a hotspot
  // of (1, 32); the centre of a 32 pixel image is (16, 16).
  s.frames = {MakeCur({{32, 32, 1, 32}}, 1)};
  const TCursor c = readAni(MakeAni(s));
  ASSERT_EQ(c.Frames.size(), 1u);
  EXPECT_TRUE(c.Frames[0].FromIcon);
  EXPECT_EQ(c.Frames[0].Images[0].XHotspot, 16);
  EXPECT_EQ(c.Frames[0].Images[0].YHotspot, 16);
}

TEST(AniFile, DamagedOrLyingAnimationsAreRefused) {
  struct Case {
    const char *what;
    std::function<Bytes()> make;
    const char *error;
  };
  // Starts from a sound animation and applies a single change, so that the error can be traced to
  // that change.
  auto with = [](const std::function<void(AniSpec &)> &change) {
    AniSpec s = twoFrames();
    change(s);
    return MakeAni(s);
  };
  const std::vector<Case> cases = {
      {"a frame count that lies", [&] { return with([](AniSpec &s) { s.frameCount = 3; }); },
       "Animated cursor names 3 frames and holds 2"},
      {"no frames", [&] { return with([](AniSpec &s) { s.frames.clear(); }); },
       "Animated cursor names no frames"},
      {"steps without a sequence", [&] { return with([](AniSpec &s) { s.steps = 5; }); },
       "Animated cursor names 5 steps but only 2 frames, and no sequence"},
      {"a sequence naming a missing frame",
       [&] { return with([](AniSpec &s) {
               // The frames are numbered 0 and 1, so 2 is the first number past the end. The
               // message counts steps from 0 as well.
               s.sequence = std::vector<std::uint32_t>{0, 2};
             }); },
       "Step 1 shows frame 2, which the animated cursor lacks"},
      {"a sequence shorter than the steps",
       [&] {
         return with([](AniSpec &s) {
           s.sequence = std::vector<std::uint32_t>{0, 1};
           // The step count is set against a sequence of two, which leaves the third step without
           // a frame.
           s.steps = 3;
         });
       },
       "Animated cursor names 3 steps and its seq chunk holds 2"},
      {"a zero rate",
       [&] { return with([](AniSpec &s) {
               s.rates = std::vector<std::uint32_t>{4, 0};
             }); },
       "Step 1 of the animated cursor has a rate of 0"},
      {"a rate chunk of the wrong length",
       [&] { return with([](AniSpec &s) { s.rates = std::vector<std::uint32_t>{4}; }); },
       "Animated cursor names 2 steps and its rate chunk holds 1"},
      {"a zero display rate", [&] { return with([](AniSpec &s) { s.rate = 0; }); },
       "Animated cursor's display rate is 0"},
      {"raw bitmap frames", [&] { return with([](AniSpec &s) { s.flags = 0; }); },
       "Animated cursor's frames are raw bitmaps"},
      {"a short anih", [&] { return with([](AniSpec &s) { s.anihSize = 20; }); },
       "Animated cursor's anih header is 20 bytes, not 36"},
      {"a frame that is no cursor",
       [&] { return with([](AniSpec &s) { s.frames[1] = Bytes(40, 7); }); },
       "Frame 1: Frame is neither a cursor nor an icon"},
      {"a frame of no images",
       [&] { return with([](AniSpec &s) { s.frames[0] = Bytes{0, 0, 2, 0, 0, 0}; }); },
       "Frame 0 of the animated cursor holds no image"},
      {"a RIFF size past the end",
       [&] {
         Bytes b = MakeAni(twoFrames());
         // The right value is the file size minus 8. Storing the full size claims 8 bytes too
         // many.
         put32(b, 4, static_cast<std::uint32_t>(b.size()));
         return b;
       },
       "Animated cursor's RIFF size"},
      {"a chunk past the end",
       [&] {
         Bytes b = MakeAni(twoFrames());
         put32(b, 16, 0x7FFFFFF0u); // the anih chunk's size
         return b;
       },
       "Chunk 'anih' at offset 12 runs past the end of its list"},
      {"two anih chunks",
       [&] {
         Bytes b = MakeAni(twoFrames());
         // The 44 bytes are the chunk's 8 byte head and its 36 bytes of data.
         Bytes anih(b.begin() + 12, b.begin() + 12 + 44);
         b.insert(b.begin() + 12, anih.begin(), anih.end());
         // The RIFF size is brought up to date, otherwise the reader might object to the size and
         // not to the doubled chunk.
         put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
         return b;
       },
       "Animated cursor holds two 'anih' chunks"},
      {"no RIFF ACON",
       [&] {
         Bytes b = MakeAni(twoFrames());
         b[8] = 'X';
         return b;
       },
       "Not an animated cursor"},
  };
  for (const Case &c : cases) {
    const Bytes b = c.make();
    const std::string got = errorOf([&] { readAni(b); });
    EXPECT_EQ(got.rfind(c.error, 0), 0u) << c.what << ": " << got;
  }
}

TEST(AniFile, ListsNestedPastTheirLimitAreRefused) {
  // LIST inside LIST, deeper than any animation needs.
  Bytes inner = {'I', 'N', 'F', 'O'};
  // Each round wraps the previous list in one more, and the chunk added below makes nine levels in
  // all. A reader that recurses needs a limit here, since a small file could otherwise nest very
  // deep.
  for (int depth = 0; depth < 8; ++depth) {
    Bytes outer = {'I', 'N', 'F', 'O'};
    appendChunk(outer, "LIST", inner);
    inner = outer;
  }
  Bytes b = MakeAni(twoFrames());
  Bytes list;
  appendChunk(list, "LIST", inner);
  // The list goes in front of the anih chunk, so the reader meets it before anything it needs.
  b.insert(b.begin() + 12, list.begin(), list.end());
  put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
  EXPECT_EQ(errorOf([&] { readAni(b); }), "Animated cursor nests lists too deeply");
}

// --- module resources ----------------------------------------------------------

Bytes cursorResource(std::uint16_t x, std::uint16_t y, const Bytes &image) {
  // In a module the hotspot stands in front of the image data and not in the directory. The size
  // named by a group therefore includes these 4 bytes.
  Bytes b;
  append16(b, x);
  append16(b, y);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

Bytes cursorGroup(const std::vector<std::array<std::uint32_t, 4>> &entries) {
  Bytes b = {0, 0, 2, 0};
  append16(b, static_cast<std::uint16_t>(entries.size()));
  // A group entry is 14 bytes, not 16 as in a file: sides and sizes are followed by a 16-bit
  // resource id in place of the 32-bit offset.
  for (const auto &[side, height, size, id] : entries) {
    append16(b, static_cast<std::uint16_t>(side));
    append16(b, static_cast<std::uint16_t>(height));
    append16(b, 1);
    append16(b, 32);
    append32(b, size);
    append16(b, static_cast<std::uint16_t>(id));
  }
  return b;
}

std::vector<TCursor> readModule(const Bytes &module) {
  auto pe = TPEModule::FromBytes(module);
  EXPECT_TRUE(pe);
  TByteBudget budget(module.size());
  return ReadModuleCursors(*pe, "m.dll", budget);
}

TEST(ModuleCursors, GroupsAnimationsAndTheirSources) {
  const Bytes a = MakeDibImage(32, 32, 32, 3), b = MakeDibImage(48, 48, 1, 4);
  AniSpec s = twoFrames();
  const Bytes ani = MakeAni(s);
  for (const bool pe32plus : {true, false}) {
    PeSpec spec;
    spec.pe32plus = pe32plus;
    // Type 1 holds the single images, type 12 the group that names them by id, and type 21 a whole
    // animation. The images alone are not cursors, so two cursors are expected from these four
    // resources.
    spec.resources = {{TResName(1), TResName(1), 0, cursorResource(7, 9, a)},
                      {TResName(1), TResName(2), 0, cursorResource(20, 21, b)},
                      // Wine writes the height undoubled: the image's header decides.
                      {TResName(12), TResName(32512), 0x409,
                       cursorGroup({{32, 64, static_cast<std::uint32_t>(a.size() + 4), 1},
                                    {48, 48, static_cast<std::uint32_t>(b.size() + 4), 2}})},
                      {TResName(21), TResName(std::string("SPIN")), 0, ani}};
    const auto cursors = readModule(BuildPe(spec).bytes);
    ASSERT_EQ(cursors.size(), 2u);
    const TCursor &c = cursors[0];
    EXPECT_EQ(c.Kind, TCursorKind::Cur);
    EXPECT_EQ(c.ResourceType, cur::RT_GROUP_CURSOR);
    EXPECT_EQ(*c.Source.Resource, TResName(32512));
    EXPECT_EQ(c.Source.Language, 0x409);
    ASSERT_EQ(c.Frames[0].Images.size(), 2u);
    EXPECT_EQ(c.Frames[0].Images[0].Data, a);
    EXPECT_EQ(c.Frames[0].Images[0].XHotspot, 7);
    EXPECT_EQ(c.Frames[0].Images[1].YHotspot, 21);
    // The first entry states a doubled height of 64 and the second a plain 48. Both must come out
    // as the real height of the image.
    EXPECT_EQ(c.Frames[0].Images[1].Height, 48);
    EXPECT_EQ(cursors[1].Kind, TCursorKind::Ani);
    EXPECT_EQ(cursors[1].ResourceType, cur::RT_ANICURSOR);
    EXPECT_EQ(cursors[1].Source.Resource->Text(), "SPIN");
    EXPECT_EQ(cursors[1].FileBytes(), ani);
    // The .cur written: the group's images packed, hotspots in the entries.
    const Bytes file = c.FileBytes();
    // Reading the written file back checks the conversion: the 4 bytes in front of each image are
    // gone and the hotspot has moved into the directory entry.
    TCursorFrame again = readCur(file);
    ASSERT_EQ(again.Images.size(), 2u);
    EXPECT_EQ(again.Images[1].Data, b);
    EXPECT_EQ(again.Images[1].XHotspot, 20);
  }
}

TEST(ModuleCursors, MissingOrShortImageResourcesAreErrors) {
  const Bytes a = MakeDibImage(32, 32, 32, 3);
  PeSpec spec;
  // Three bytes cannot even hold the two hotspot words. The group's claim of 7 bytes does not
  // help, because the resource itself is measured.
  spec.resources = {{TResName(1), TResName(1), 0, Bytes{1, 2, 3}},
                    {TResName(12), TResName(5), 0, cursorGroup({{32, 64, 7, 1}})}};
  EXPECT_EQ(errorOf([&] { readModule(BuildPe(spec).bytes); }),
            "Cursor resource 1 is too short for its hotspot and image");
  // The group now names image 9, which the module does not have. This surfaces as the resource
  // error and not as a cursor error.
  spec.resources[1].data = cursorGroup({{32, 64, 7, 9}});
  EXPECT_THROW(readModule(BuildPe(spec).bytes), EResNotFound);
  spec.resources[1].data = cursorGroup({{32, 64, 7, 1}, {32, 64, 7, 1}});
  // A header of 6 bytes and one entry of 14 make 20, so the second entry that the count promises
  // is cut off whole.
  spec.resources[1].data.resize(20);
  EXPECT_EQ(errorOf([&] { readModule(BuildPe(spec).bytes); }),
            "Cursor group 5 names 2 images and holds fewer");
}

TEST(CursorFiles, TheSignatureTellsTheKind) {
  EXPECT_EQ(SniffCursorFile(MakeCur({{16, 8, 0, 0}})), TCursorFileKind::Cur);
  // An icon shares the layout but not the type word, so it is not taken for a cursor file although
  // icon frames are accepted inside animations.
  EXPECT_EQ(SniffCursorFile(MakeCur({{16, 8, 0, 0}}, 1)), TCursorFileKind::None);
  EXPECT_EQ(SniffCursorFile(MakeAni(twoFrames())), TCursorFileKind::Ani);
  // The module has no resources at all. The kind comes from the signature and says nothing about
  // whether cursors are inside.
  EXPECT_EQ(SniffCursorFile(BuildPe({}).bytes), TCursorFileKind::Module);
  EXPECT_EQ(SniffCursorFile(Bytes{}), TCursorFileKind::None);
}

// --- what the Xcursor file holds -------------------------------------------------

TEST(XcursorImages, EverySizeAndStepWithDelaysAndScaledHotspots) {
  AniSpec s;
  // Frame 1 lacks a 64 pixel image. It still has to appear at that size, scaled up from 32.
  s.frames = {MakeCur({{32, 32, 8, 4}, {64, 32, 16, 8}}), MakeCur({{32, 32, 10, 6}})};
  s.rates = std::vector<std::uint32_t>{3, 9, 60};
  s.sequence = std::vector<std::uint32_t>{0, 1, 1};
  const auto images = MakeXcursorImages(readAni(MakeAni(s)));
  struct Want {
    std::uint32_t size, xhot, yhot, delay;
  };
  // Images are grouped by size, with the steps in order inside each. The missing one doubles its
  // hotspot from (10, 6) to (20, 12), and rates of 3, 9 and 60 sixtieths of a second become 50,
  // 150 and 1000 ms.
  const std::vector<Want> want = {{32, 8, 4, 50},  {32, 10, 6, 150},  {32, 10, 6, 1000},
                                  {64, 16, 8, 50}, {64, 20, 12, 150}, {64, 20, 12, 1000}};
  ASSERT_EQ(images.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(images[i].Size, want[i].size) << i;
    EXPECT_EQ(images[i].Pixels.Width, static_cast<int>(want[i].size)) << i;
    EXPECT_EQ(images[i].XHot, want[i].xhot) << i;
    EXPECT_EQ(images[i].YHot, want[i].yhot) << i;
    EXPECT_EQ(images[i].Delay, want[i].delay) << i;
  }
}

TEST(XcursorImages, TheDeepestImageOfASizeAndHotspotsInsideTheImage) {
  TCursor c;
  // Both images are 32 pixels wide, and the shallow one comes first, so picking the first would
  // fail. The hotspot column 40 lies outside and is held at the last column, 31.
  c.Frames.push_back(readCur(MakeCur({{32, 1, 40, 2}, {32, 32, 40, 2}})));
  const auto images = MakeXcursorImages(c);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].XHot, 31u);
  // A cursor with a single step is not animated, so it gets no delay.
  EXPECT_EQ(images[0].Delay, 0u);
  EXPECT_EQ(images[0].Pixels.Pixels, CursorPixels(c.Frames[0].Images[1]).Pixels);
  const auto bytes = XcursorFileBytes(images);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "Xcur");
}

TEST(CursorPixels, PixelsTheScreenInvertsBecomeOpaqueBlack) {
  // A monochrome 8 x 8 cursor: AND mask all transparent, XOR all white.
  Bytes b = MakeDibImage(8, 8, 1, 0);
  // The colour table follows the 40 byte header and has two entries of 4 bytes, so the pixel bits
  // start at 48.
  const std::size_t table = 40, bits = table + 8;
  b[table] = b[table + 1] = b[table + 2] = 0;
  b[table + 4] = b[table + 5] = b[table + 6] = 0xFF;
  for (std::size_t row = 0; row < 8; ++row) {
    // Eight pixels at one bit each fill one byte, padded to a row of 4. The XOR mask takes 8 * 4 =
    // 32 bytes, and the AND mask starts right behind it.
    b[bits + 4 * row] = 0xFF;      // XOR: white
    b[bits + 32 + 4 * row] = 0xFF; // AND: transparent
  }
  TCursorImage image;
  image.Data = b;
  const TBitmapData pixels = CursorPixels(image);
  ASSERT_EQ(pixels.Width, 8);
  // Transparent combined with white means inverting the screen, which a colour with alpha cannot
  // express. Opaque black keeps such pixels visible.
  for (std::uint32_t p : pixels.Pixels)
    EXPECT_EQ(p, 0xFF000000u);
}

TEST(Jiffies, RoundToTheNearestMillisecond) {
  // A jiffy is a sixtieth of a second: 1 gives 16.67 ms and rounds to 17, 10 gives 166.67 and
  // rounds to 167, and 6 comes out even at 100.
  EXPECT_EQ(JiffiesToMilliseconds(1), 17u);
  EXPECT_EQ(JiffiesToMilliseconds(6), 100u);
  EXPECT_EQ(JiffiesToMilliseconds(10), 167u);
  EXPECT_EQ(JiffiesToMilliseconds(0xFFFFFFFFu), 0xFFFFFFFFu); // held, not wrapped
}

} // namespace
} // namespace tn::test
