/*
 * Takes the user from choosing a module to writing a copy of it with the icon. Run asks in a fixed
 * order: the module, consent if it is signed, then the target file; a refusal at any of them
 * returns before Save. The writer plans the change before the target is asked for, and Save later
 * writes that same plan.
 */
#include "app/moduleiconsave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "iconmodel/advancedicon.h"
#include "library/moduleiconwriter.h"

namespace tn {

namespace {

const QStringList kModuleFilters = {
    QStringLiteral("Programs and libraries|*.exe;*.dll;*.ocx;*.cpl;*.scr;*.mui;*.mun"),
    QStringLiteral("All files|*.*")};

// A new file beside the module: "app.exe" becomes "app (new icon).exe".
QString NewFileBeside(const QString &module) {
  // Only the last suffix is split off: "setup.1.exe" becomes "setup.1 (new icon).exe". A name
  // without a suffix gets no trailing dot.
  const QFileInfo info(module);
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  return info.dir().filePath(info.completeBaseName() + QStringLiteral(" (new icon)") + suffix);
}

} // namespace

TModuleIconSave::TModuleIconSave() {
  FModuleDialog.Title = QStringLiteral("Choose the module to save the icon into");
  FModuleDialog.Filters = kModuleFilters;
  FTargetDialog.Title = QStringLiteral("Save the module with the icon");
  FTargetDialog.Filters = kModuleFilters;
  FTargetDialog.Save = true;
  FTargetDialog.OverwritePrompt = true;
}

void TModuleIconSave::Run(QWidget *parent, TDialogs &dialogs, const TAdvancedIcon &icon) {
  if (!dialogs.ExecuteFile(parent, FModuleDialog))
    return;
  const QString module = FModuleDialog.FileName;
  const TModuleIconWriter writer(Path8(module));
  TModuleIconOptions options;
  // Settled before Plan, because the answer goes into the options the plan is made from.
  if (writer.Signed()) {
    if (dialogs.Confirm(parent,
                        QStringLiteral("%1 is signed, and a new icon breaks its signature. "
                                       "Write it unsigned?")
                            .arg(QFileInfo(module).fileName()),
                        false) != TModalResult::Yes)
      return;
    options.StripSignature = true;
  }
  // What cannot be written is said before a name is asked for.
  const TModuleIconChange change = writer.Plan(icon, options);
  // Set on each run, so the name left from an earlier module is not proposed again.
  FTargetDialog.FileName = NewFileBeside(module);
  if (!dialogs.ExecuteFile(parent, FTargetDialog))
    return;
  // Made after the last dialog, so it covers the writing and not the time the user takes to
  // answer.
  THourglass hourglass;
  writer.Save(change, Path8(FTargetDialog.FileName));
}

} // namespace tn
