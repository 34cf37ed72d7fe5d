#pragma once
// The files that drags out of the window carry: written into a private
// temporary folder (the user's alone) that is removed with this object,
// each drag in a folder of its own so that names never meet.
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <string>

namespace tn {

class TDragFiles final {
public:
  // A file for one drag: name made safe as one file name and given ext,
  // holding bytes; answers its URL. "Cannot create file X" when it cannot
  // be written.
  QUrl Put(const std::string &name, const char *ext, const QByteArray &bytes);
  // The private folder; empty before the first drag.
  QString Folder() const { return dir_ ? dir_->path() : QString(); }

private:
  std::unique_ptr<QTemporaryDir> dir_;
  int drags_ = 0;
};

} // namespace tn
