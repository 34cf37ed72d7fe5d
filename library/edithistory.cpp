/*
 * Keeps each edit of the working set as a step that can be run backwards and forwards. The page
 * and icon edits save what they are about to change, let the workspace do the work, and push the
 * step only if that succeeded; AddIcons also records a load that throws. FSteps and FDone are
 * shared by all methods: steps below FDone are in effect, those from FDone on are undone and wait
 * for Redo. A step's position fits only the state it was recorded in, so steps run strictly in
 * order, and a set replaced from outside needs Clear.
 */
#include "library/edithistory.h"

#include <algorithm>
#include <iterator>

namespace tn {

namespace {

// A copy sharing the images' bytes (and any icon handle already made).
std::unique_ptr<TAdvancedIcon> copyOf(const TAdvancedIcon &icon) {
  auto copy = std::make_unique<TAdvancedIcon>();
  copy->Assign(icon);
  return copy;
}

// Removes the entries from first to the end, in set order.
std::vector<TIconList::Entry> takeFrom(TIconList &icons, int first) {
  if (first == 0)
    return icons.TakeEntries();
  std::vector<TIconList::Entry> taken;
  // A first beyond the end would give a negative difference, and so a huge reserve; it becomes 0
  // and the loop takes nothing.
  taken.reserve(static_cast<std::size_t>(std::max(0, icons.Count() - first)));
  while (icons.Count() > first)
    taken.push_back(icons.Extract(icons.Count() - 1)); // from the end: nothing moves
  // From A B C D with first 1 the loop gives D C B; insertAt needs B C D.
  std::reverse(taken.begin(), taken.end());
  return taken;
}

// Undoes takeFrom: with first 2, three entries land at 2, 3 and 4, and what stood there moves
// behind them. The step's list ends empty, ready to be filled again.
void insertAt(TIconList &icons, int first, std::vector<TIconList::Entry> &entries) {
  icons.Reserve(static_cast<std::size_t>(icons.Count()) + entries.size());
  int at = first;
  for (auto &entry : entries)
    icons.Insert(at++, std::move(entry));
  entries.clear();
}

} // namespace

void TEditHistory::push(TStep step) {
  // A new edit drops the undone steps, whose positions no longer fit: with 5 steps and FDone 3,
  // steps 3 and 4 go, and the new one makes FDone 4.
  FSteps.erase(FSteps.begin() + static_cast<std::ptrdiff_t>(FDone), FSteps.end());
  FSteps.push_back(std::move(step));
  if (FSteps.size() > kMaxSteps)
    FSteps.erase(FSteps.begin());
  FDone = FSteps.size();
}

void TEditHistory::AddPage(TWorkspace &ws, int iconIndex, std::unique_ptr<TIconImage> image) {
  TStep step(TEditKind::AddPage, iconIndex, ws.Modified());
  // Taken before the workspace changes the icon in place. If the edit throws, the unpushed step
  // just ends, and the steps open to Redo survive.
  step.Before = copyOf(*ws.WorkSet().Icons().Objects(iconIndex));
  ws.AddPage(iconIndex, std::move(image));
  step.After = copyOf(*ws.WorkSet().Icons().Objects(iconIndex));
  step.ModifiedAfter = ws.Modified();
  push(std::move(step));
}

void TEditHistory::DeletePage(TWorkspace &ws, int iconIndex, std::uint16_t page) {
  TStep step(TEditKind::DeletePage, iconIndex, ws.Modified());
  step.Before = copyOf(*ws.WorkSet().Icons().Objects(iconIndex));
  ws.DeletePage(iconIndex, page);
  step.After = copyOf(*ws.WorkSet().Icons().Objects(iconIndex));
  step.ModifiedAfter = ws.Modified();
  push(std::move(step));
}

void TEditHistory::DeleteIcon(TWorkspace &ws, int iconIndex) {
  TStep step(TEditKind::DeleteIcon, iconIndex, ws.Modified());
  const TIconList &icons = ws.WorkSet().Icons();
  step.Entries.emplace_back(icons.Strings(iconIndex), copyOf(*icons.Objects(iconIndex)));
  ws.DeleteIcon(iconIndex);
  step.ModifiedAfter = ws.Modified();
  push(std::move(step));
}

void TEditHistory::DeleteAll(TWorkspace &ws) {
  TStep step(TEditKind::DeleteAll, 0, ws.Modified());
  // The icons themselves are kept, not copies: the set lets them go.
  step.Entries = takeFrom(ws.WorkSet().Icons(), 0);
  ws.DeleteAll();
  step.ModifiedAfter = ws.Modified();
  push(std::move(step));
}

void TEditHistory::AddIcons(TWorkspace &ws, const std::function<void()> &load) {
  const int first = ws.WorkSet().Icons().Count();
  const bool modified = ws.Modified();
  const auto record = [&] {
    const int count = ws.WorkSet().Icons().Count() - first;
    // A load that appended nothing but set the modified flag still makes a step, so that Undo can
    // reset the flag.
    if (count == 0 && ws.Modified() == modified)
      return; // nothing to take back
    TStep step(TEditKind::AddIcons, first, modified);
    step.ModifiedAfter = ws.Modified();
    step.Count = static_cast<std::size_t>(count);
    push(std::move(step));
  };
  try {
    load();
  } catch (...) {
    record();
    throw;
  }
  record();
}

std::optional<TEditKind> TEditHistory::UndoKind() const {
  if (!CanUndo())
    return std::nullopt;
  return FSteps[FDone - 1].Kind;
}

std::optional<TEditKind> TEditHistory::RedoKind() const {
  if (!CanRedo())
    return std::nullopt;
  return FSteps[FDone].Kind;
}

std::optional<TEditHistory::TChange> TEditHistory::Undo(TWorkspace &ws) {
  if (!CanUndo())
    return std::nullopt;
  TStep &step = FSteps[FDone - 1];
  TIconList &icons = ws.WorkSet().Icons();
  TChange change{step.Kind, -1};
  switch (step.Kind) {
  case TEditKind::AddPage:
  case TEditKind::DeletePage:
    // Assigning into the icon that is there keeps its name and position; Before stays in the step
    // for the next round.
    icons.Objects(step.IconIndex)->Assign(*step.Before);
    change.IconIndex = step.IconIndex;
    break;
  case TEditKind::DeleteIcon:
    insertAt(icons, step.IconIndex, step.Entries);
    change.IconIndex = step.IconIndex;
    break;
  case TEditKind::DeleteAll:
    insertAt(icons, 0, step.Entries);
    break;
  case TEditKind::AddIcons:
    // All later steps are undone by now, so everything from the first appended position on is this
    // step's: 2 icons added to 3 are taken from 3 and 4.
    step.Entries = takeFrom(icons, step.IconIndex);
    break;
  }
  ws.SetModified(step.ModifiedBefore);
  // Moved last, so that a throw above leaves the step counted as in effect.
  --FDone;
  return change;
}

std::optional<TEditHistory::TChange> TEditHistory::Redo(TWorkspace &ws) {
  if (!CanRedo())
    return std::nullopt;
  TStep &step = FSteps[FDone];
  TIconList &icons = ws.WorkSet().Icons();
  TChange change{step.Kind, -1};
  switch (step.Kind) {
  case TEditKind::AddPage:
  case TEditKind::DeletePage:
    icons.Objects(step.IconIndex)->Assign(*step.After);
    change.IconIndex = step.IconIndex;
    break;
  case TEditKind::DeleteIcon:
    // Undo emptied Entries when it put the icon back, so this makes it the single entry again.
    step.Entries.push_back(icons.Extract(step.IconIndex));
    // As deleting did: the icon that now holds the position, if any.
    change.IconIndex = step.IconIndex < icons.Count() ? step.IconIndex : -1;
    break;
  case TEditKind::DeleteAll:
    step.Entries = takeFrom(icons, 0);
    break;
  case TEditKind::AddIcons:
    insertAt(icons, step.IconIndex, step.Entries);
    break;
  }
  ws.SetModified(step.ModifiedAfter);
  ++FDone;
  return change;
}

void TEditHistory::MarkSaved() {
  // Step k leads from state k to state k + 1; state FDone is the saved one.
  for (std::size_t k = 0; k < FSteps.size(); ++k) {
    // With three steps and FDone 2, step 1 ends unmodified and step 2 starts unmodified; every
    // other flag becomes true.
    FSteps[k].ModifiedBefore = k != FDone;
    FSteps[k].ModifiedAfter = k + 1 != FDone;
  }
}

void TEditHistory::Clear() {
  FSteps.clear();
  FDone = 0;
}

} // namespace tn
