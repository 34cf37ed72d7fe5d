#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "library/edithistory.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// An icon of bitmap images of the given sides, from a source of its own.
std::unique_ptr<TAdvancedIcon> iconOf(std::vector<int> sides, std::uint8_t seed,
                                      const std::string &file) {
  auto icon = std::make_unique<TAdvancedIcon>();
  for (int side : sides) {
    auto im = std::make_unique<TIconImage>();
    im->Width = im->Height = static_cast<std::uint8_t>(side);
    im->Planes = 1;
    im->BitCount = 8;
    im->Data = MakeDibImage(side, side, 8, seed++);
    im->BytesInRes = static_cast<std::uint32_t>(im->Data.size());
    icon->Images().Add(std::move(im));
  }
  icon->SetSource({file, TResName(seed), std::uint16_t{1033}});
  return icon;
}

std::unique_ptr<TIconImage> imageOf(int side, std::uint8_t seed) {
  return iconOf({side}, seed, "x")->Images().Extract(0);
}

// Everything of a set that Undo must bring back: names and order, each
// icon's source, each image's entry fields and bytes; and the flag.
using Image = std::tuple<int, int, int, int, std::uint32_t, Bytes>;
struct Shot {
  std::vector<std::string> Names;
  std::vector<std::string> Files;
  std::vector<std::vector<Image>> Images;
  bool Modified;
  bool operator==(const Shot &) const = default;
};

Shot shotOf(const TWorkspace &ws) {
  Shot s{{}, {}, {}, ws.Modified()};
  const TIconList &icons = ws.WorkSet().Icons();
  for (int i = 0; i < icons.Count(); ++i) {
    s.Names.push_back(icons.Strings(i));
    const TAdvancedIcon &icon = *icons.Objects(i);
    s.Files.push_back(icon.Source().File + "#" + icon.Source().Resource->ToString());
    std::vector<Image> images;
    for (std::uint16_t k = 0; k < icon.Images().Count(); ++k) {
      const TIconImage &im = *icon.Images().Get(k);
      const auto bytes = im.Bytes();
      images.emplace_back(im.Width, im.Height, im.BitCount, im.Planes, im.BytesInRes,
                          Bytes(bytes.begin(), bytes.end()));
    }
    s.Images.push_back(std::move(images));
  }
  return s;
}

// A set of four icons as a file would give them, unmodified; the third
// carries the automatic name its load gave it.
void fill(TWorkspace &ws) {
  TIconList &icons = ws.WorkSet().Icons();
  icons.AddIcon("SHELL32_0", iconOf({16, 32}, 1, "shell32.dll"));
  icons.AddIcon("SHELL32_1", iconOf({16, 32, 48}, 10, "shell32.dll"));
  icons.AddIcon("", iconOf({32}, 20, "a.ico"));
  icons.AddIcon("B_0", iconOf({24}, 30, "b.ico"));
  ws.SetModified(false);
}

// Appends icons as loading a file does.
void addIcons(TWorkspace &ws, int n) {
  for (int i = 0; i < n; ++i)
    ws.WorkSet().Icons().AddIcon("", iconOf({16}, static_cast<std::uint8_t>(40 + i), "c.ico"));
}

struct EditCase {
  const char *Name;
  std::function<void(TEditHistory &, TWorkspace &)> Edit;
  TEditKind Kind;
  int UndoneIcon; // the icon Undo shows, -1 none
  int RedoneIcon; // the icon Redo shows, -1 none
};

const EditCase kEdits[] = {
    {"add page", [](auto &h, auto &ws) { h.AddPage(ws, 1, imageOf(64, 90)); }, TEditKind::AddPage,
     1, 1},
    {"delete page", [](auto &h, auto &ws) { h.DeletePage(ws, 1, 1); }, TEditKind::DeletePage, 1, 1},
    {"delete the only page", [](auto &h, auto &ws) { h.DeletePage(ws, 2, 0); },
     TEditKind::DeletePage, 2, 2},
    {"delete the first icon", [](auto &h, auto &ws) { h.DeleteIcon(ws, 0); }, TEditKind::DeleteIcon,
     0, 0},
    {"delete a middle icon", [](auto &h, auto &ws) { h.DeleteIcon(ws, 2); }, TEditKind::DeleteIcon,
     2, 2},
    {"delete the last icon", [](auto &h, auto &ws) { h.DeleteIcon(ws, 3); }, TEditKind::DeleteIcon,
     3, -1},
    {"delete all", [](auto &h, auto &ws) { h.DeleteAll(ws); }, TEditKind::DeleteAll, -1, -1},
    {"add icons",
     [](auto &h, auto &ws) {
       h.AddIcons(ws, [&] {
         addIcons(ws, 3);
         ws.SetModified(true);
       });
     },
     TEditKind::AddIcons, -1, -1},
    {"add files without icons",
     [](auto &h, auto &ws) { h.AddIcons(ws, [&] { ws.SetModified(true); }); }, TEditKind::AddIcons,
     -1, -1},
};

} // namespace

TEST(EditHistory, UndoBringsBackTheSetAndTheFlagExactlyAndRedoTheEdit) {
  for (const EditCase &c : kEdits) {
    SCOPED_TRACE(c.Name);
    TWorkspace ws;
    fill(ws);
    TEditHistory history;
    const Shot before = shotOf(ws);
    c.Edit(history, ws);
    const Shot after = shotOf(ws);
    ASSERT_NE(before, after);
    EXPECT_TRUE(after.Modified);
    EXPECT_EQ(history.UndoKind(), c.Kind);
    EXPECT_FALSE(history.CanRedo());

    const auto undone = history.Undo(ws);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->Kind, c.Kind);
    EXPECT_EQ(undone->IconIndex, c.UndoneIcon);
    EXPECT_EQ(shotOf(ws), before);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.RedoKind(), c.Kind);

    const auto redone = history.Redo(ws);
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->IconIndex, c.RedoneIcon);
    EXPECT_EQ(shotOf(ws), after);
    // And back and forth again: nothing is used up.
    history.Undo(ws);
    EXPECT_EQ(shotOf(ws), before);
    history.Redo(ws);
    EXPECT_EQ(shotOf(ws), after);
    // The name counts follow: a taken name is still seen as taken.
    for (const std::string &name : after.Names)
      EXPECT_TRUE(ws.WorkSet().Icons().Contains(name)) << name;
  }
}

TEST(EditHistory, UndoingEveryStepOfAMixedSessionGivesBackTheOpenedSet) {
  TWorkspace ws;
  fill(ws);
  TEditHistory history;
  std::vector<Shot> states{shotOf(ws)};
  for (const EditCase &c : kEdits) {
    if (ws.WorkSet().Icons().Count() < 4) // each edit wants the four icons back
      history.AddIcons(ws, [&] {
        fill(ws);
        ws.SetModified(true);
      });
    if (ws.WorkSet().Icons().Count() >= 4) {
      c.Edit(history, ws);
      states.push_back(shotOf(ws));
    }
  }
  // Undo walks back through every state seen after an edit, to the first.
  const Shot last = shotOf(ws);
  int undone = 0;
  while (history.CanUndo()) {
    history.Undo(ws);
    ++undone;
  }
  EXPECT_EQ(shotOf(ws), states.front());
  EXPECT_FALSE(ws.Modified());
  while (history.CanRedo())
    history.Redo(ws);
  EXPECT_EQ(shotOf(ws), last);
  EXPECT_GE(undone, static_cast<int>(std::size(kEdits)));
}

TEST(EditHistory, ANewEditAfterUndoDropsWhatCouldBeRedone) {
  TWorkspace ws;
  fill(ws);
  TEditHistory history;
  history.DeleteIcon(ws, 0);
  history.Undo(ws);
  ASSERT_TRUE(history.CanRedo());
  history.DeletePage(ws, 1, 0);
  EXPECT_FALSE(history.CanRedo());
  EXPECT_FALSE(history.Redo(ws));
  history.Undo(ws);
  EXPECT_FALSE(history.CanUndo()); // the deletion taken back earlier stays taken back
  EXPECT_EQ(ws.WorkSet().Icons().Count(), 4);
}

TEST(EditHistory, AfterASaveOnlyTheSavedStateIsUnmodified) {
  TWorkspace ws;
  fill(ws);
  TEditHistory history;
  history.DeleteIcon(ws, 0);
  history.DeleteIcon(ws, 0);
  ws.SetModified(false); // written as a library here
  history.MarkSaved();
  history.Undo(ws);
  EXPECT_TRUE(ws.Modified());
  history.Undo(ws);
  EXPECT_TRUE(ws.Modified()); // the opened set differs from the saved file
  history.Redo(ws);
  EXPECT_TRUE(ws.Modified());
  history.Redo(ws);
  EXPECT_FALSE(ws.Modified());
  history.DeleteAll(ws);
  EXPECT_TRUE(ws.Modified());
  history.Undo(ws);
  EXPECT_FALSE(ws.Modified());
}

TEST(EditHistory, AnAddThatFailsPartwayIsTakenBackWithTheIconsItAdded) {
  TWorkspace ws;
  fill(ws);
  TEditHistory history;
  const Shot before = shotOf(ws);
  EXPECT_THROW(history.AddIcons(ws,
                                [&] {
                                  addIcons(ws, 2);
                                  throw std::runtime_error("the second file is damaged");
                                }),
               std::runtime_error);
  EXPECT_EQ(ws.WorkSet().Icons().Count(), 6);
  EXPECT_FALSE(ws.Modified()); // a failed add leaves the flag as it was
  ASSERT_TRUE(history.CanUndo());
  history.Undo(ws);
  EXPECT_EQ(shotOf(ws), before);
  // A load that fails before adding anything keeps no step.
  EXPECT_THROW(history.AddIcons(ws, [] { throw std::runtime_error("no such file"); }),
               std::runtime_error);
  EXPECT_FALSE(history.CanUndo());
}

TEST(EditHistory, AnEditThatFailsKeepsNoStep) {
  TWorkspace ws;
  fill(ws);
  TEditHistory history;
  EXPECT_THROW(history.DeleteIcon(ws, 9), EListError);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_EQ(ws.WorkSet().Icons().Count(), 4);
}

TEST(EditHistory, TheOldestStepsAreForgottenBeyondTheLimit) {
  TWorkspace ws;
  TEditHistory history;
  const std::size_t n = TEditHistory::kMaxSteps + 5;
  for (std::size_t i = 0; i < n; ++i)
    history.AddIcons(ws, [&] { addIcons(ws, 1); });
  std::size_t undone = 0;
  while (history.Undo(ws))
    ++undone;
  EXPECT_EQ(undone, TEditHistory::kMaxSteps);
  EXPECT_EQ(ws.WorkSet().Icons().Count(), 5);
  // The icons still in the set are the first five, under their names.
  EXPECT_EQ(ws.WorkSet().Icons().Strings(4), "Icon 5");
}

TEST(EditHistory, ClearForgetsEverything) {
  TWorkspace ws;
  fill(ws);
  TEditHistory history;
  history.DeleteAll(ws);
  history.Clear();
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Undo(ws));
  EXPECT_EQ(ws.WorkSet().Icons().Count(), 0);
}
