#pragma once
// "Save icon into module...": an icon written into a chosen .exe or .dll as
// its application icon, into a new file beside it unless the user picks
// another (replacing a file is asked first), by the rules set-icon keeps.
#include "app/toolkit.h"

namespace tn {

class TAdvancedIcon;

class TModuleIconSave final {
public:
  TModuleIconSave();
  // Asks for the module, then (once the icon is known to fit) for the file
  // written. A signed module is written, unsigned, only when the user says
  // so; what cannot be written reaches the error box.
  void Run(QWidget *parent, TDialogs &dialogs, const TAdvancedIcon &icon);

private:
  TFileDialogState FModuleDialog; // the module read
  TFileDialogState FTargetDialog; // the file written
};

} // namespace tn
