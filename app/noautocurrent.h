#pragma once
// Item views whose rows become current only when the user chooses one.
#include <QFocusEvent>
#include <QItemSelectionModel>

namespace tn {

// Qt's item views make their first row current whenever they get the
// keyboard focus without a current row (at start, after a rebuild, when a
// dialog closes). The window's commands act on the current row, so that row
// would be deleted or saved though the user chose nothing. Here the focus
// leaves the view as it was; a click or a key that moves still chooses.
template <class View> class TNoAutoCurrent : public View {
public:
  using View::View;

protected:
  void focusInEvent(QFocusEvent *event) override {
    const bool hadCurrent = this->currentIndex().isValid();
    View::focusInEvent(event);
    if (!hadCurrent && this->currentIndex().isValid() && this->selectionModel())
      this->selectionModel()->clearCurrentIndex();
  }
};

} // namespace tn
