/*
 * Turns an icon's recorded source into text for the status line, the tooltip and the window title.
 * The line and the tooltip share ResourceText and ImagesText, so a change of wording there shows
 * in both. File names are kept as encoded bytes and decoded for display.
 */
#include "app/iconorigin.h"

#include <QFile>
#include <QFileInfo>
#include <string_view>
#include <unordered_set>

#include "app/toolkit.h"
#include "library/iconlibrary.h"

namespace tn {

namespace {

QString FileShown(const std::string &file) {
  return QFile::decodeName(QByteArray::fromStdString(file));
}

QString FileNameOf(const std::string &file) { return QFileInfo(FileShown(file)).fileName(); }

// "resource 184, language 1033", "resource "IDI_SHELL_OPTIONS", neutral
// language", "resource 5" (16-bit modules have no languages), or what an
// icon of an .ico file is.
QString ResourceText(const TIconSource &source) {
  if (!source.Resource)
    return QStringLiteral("the icon of the .ico file");
  QString text =
      source.Resource->IsNumber()
          ? QStringLiteral("resource %1").arg(source.Resource->Id())
          : QStringLiteral("resource \"%1\"").arg(QString::fromUtf8(source.Resource->Text()));
  // No language and language 0 are different cases: the first adds nothing, the second adds ",
  // neutral language".
  if (source.Language)
    text += *source.Language == 0 ? QStringLiteral(", neutral language")
                                  : QStringLiteral(", language %1").arg(*source.Language);
  return text;
}

QString ImagesText(const TAdvancedIcon &icon) {
  const int n = icon.Images().Count();
  return n == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(n);
}

} // namespace

QString IconOriginLine(const TAdvancedIcon &icon) {
  const TIconSource &source = icon.Source();
  const QString images = ImagesText(icon);
  // An icon without a source file has just its image count to show.
  if (source.File.empty())
    return images;
  return QStringLiteral("%1: %2; %3").arg(FileNameOf(source.File), ResourceText(source), images);
}

QString IconOriginToolTip(const std::string &name, const TAdvancedIcon &icon) {
  const TIconSource &source = icon.Source();
  QStringList lines{QString::fromUtf8(name)};
  if (!source.File.empty()) {
    lines << QStringLiteral("From %1").arg(FileShown(source.File));
    QString resource = ResourceText(source);
    // ResourceText begins in lower case to fit inside the status line; here it starts a line of
    // its own. It is not empty in either of its branches, so index 0 exists.
    resource[0] = resource[0].toUpper();
    lines << resource;
  }
  lines << ImagesText(icon);
  return lines.join(QLatin1Char('\n'));
}

QString WindowTitleOf(const TIconList &icons) {
  const std::string *first = nullptr;
  // The set and last hold views and not copies, so the file strings must stay in place while the
  // loop runs.
  std::unordered_set<std::string_view> files;
  std::string_view last;
  for (const auto &[name, icon] : icons.Entries()) {
    const std::string &file = icon->Source().File;
    // Comparing with last saves a hash lookup for neighbours; the set still catches a file that
    // returns later. Files a, a, b, a leave two entries with a first, hence "a +1".
    if (file.empty() || (!files.empty() && file == last))
      continue; // a module's icons come one after another
    last = file;
    if (files.insert(file).second && !first)
      first = &file;
  }
  if (!first)
    return kAppTitle;
  QString title = FileNameOf(*first);
  if (files.size() > 1)
    title += QStringLiteral(" +%1").arg(files.size() - 1);
  return title + QStringLiteral(" \u2014 ") + kAppTitle;
}

} // namespace tn
