#pragma once
// Undo and Redo for the working set: each edit of the window's commands runs
// through here and is kept as what it changed (the icons it removed, the
// icon it replaced, the range it appended), so that taking it back restores
// the set exactly, names, order and images, and the modified flag it had.
// Icons share their image bytes with their copies, so keeping one costs
// little.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library/workspace.h"

namespace tn {

// What a step did, for the menu ("Undo Delete icon").
enum class TEditKind { AddIcons, AddPage, DeletePage, DeleteIcon, DeleteAll };

class TEditHistory final {
public:
  // Steps kept; older ones are forgotten first.
  static constexpr std::size_t kMaxSteps = 200;

  // What Undo or Redo changed: the kind of step, and the set position of
  // the icon to show afterwards (-1 for none). An AddPage or DeletePage step
  // changed that one icon's images in place; the others moved icons.
  struct TChange {
    TEditKind Kind;
    int IconIndex;
  };

  // The workspace's edits, each kept as a step (see TWorkspace for what
  // they do); an error leaves the set as it was and keeps no step. The
  // set's copies must be made first (the window makes them before every
  // command): a step keeps what it takes, and views of a file would outlive
  // the file's checks.
  void AddPage(TWorkspace &ws, int iconIndex, std::unique_ptr<TIconImage> image);
  void DeletePage(TWorkspace &ws, int iconIndex, std::uint16_t page);
  void DeleteIcon(TWorkspace &ws, int iconIndex);
  void DeleteAll(TWorkspace &ws);
  // Icons that load appends to the set (the files of Add or of a drop),
  // kept as one step, also when load ends in an error: what it appended
  // before is then taken back like the rest.
  void AddIcons(TWorkspace &ws, const std::function<void()> &load);

  bool CanUndo() const { return FDone > 0; }
  bool CanRedo() const { return FDone < FSteps.size(); }
  std::optional<TEditKind> UndoKind() const;
  std::optional<TEditKind> RedoKind() const;
  // Takes the last step back, or does the step taken back last again;
  // nothing without one.
  std::optional<TChange> Undo(TWorkspace &ws);
  std::optional<TChange> Redo(TWorkspace &ws);

  // The set was written as a library: this state is the unmodified one, and
  // every other state Undo and Redo reach is modified.
  void MarkSaved();
  // Forgets every step (the set was replaced).
  void Clear();

private:
  struct TStep {
    TStep(TEditKind kind, int iconIndex, bool modifiedBefore)
        : Kind(kind), IconIndex(iconIndex), ModifiedBefore(modifiedBefore) {}
    TEditKind Kind;
    int IconIndex = 0; // the icon changed or removed; the first one appended
    bool ModifiedBefore = false;
    bool ModifiedAfter = false;
    // AddPage, DeletePage: the icon's images before and after.
    std::unique_ptr<TAdvancedIcon> Before, After;
    // DeleteIcon, DeleteAll: the entries removed, in set order. AddIcons:
    // the entries appended, while the step is undone.
    std::vector<TIconList::Entry> Entries;
    std::size_t Count = 0; // AddIcons: how many were appended
  };
  void push(TStep step);

  std::vector<TStep> FSteps;
  std::size_t FDone = 0; // steps that are in effect
};

} // namespace tn
