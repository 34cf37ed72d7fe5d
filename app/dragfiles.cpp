/*
 * Writes each dragged file into its own numbered folder under one temporary directory, which the
 * first Put creates and later ones share.
 */
#include "app/dragfiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>

#include "io/exceptions.h"
#include "io/savefile.h"
#include "library/filenames.h"

namespace tn {

QUrl TDragFiles::Put(const std::string &name, const char *ext, const QByteArray &bytes) {
  if (!dir_) {
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessellon-XXXXXX"));
    if (!dir_->isValid()) {
      // Saved first, because the cleanup in reset() may change errno. With dir_ null again, the
      // next drag makes a fresh attempt.
      const int error = errno;
      dir_.reset();
      throw EFCreateError(QFile::encodeName(QDir::tempPath()).toStdString(), error);
    }
  }
  // Counted up before anything can fail, so a number is not used twice: two drags of the same name
  // land in "1" and "2".
  const QString folder = dir_->filePath(QString::number(++drags_));
  if (!QDir().mkdir(folder))
    throw EFCreateError(QFile::encodeName(folder).toStdString(), errno);
  const std::string file =
      QFile::encodeName(folder).toStdString() + "/" + TFolderNames(ext, 255).Take(name);
  WriteFileAtomic(file, std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
  return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file)));
}

} // namespace tn
