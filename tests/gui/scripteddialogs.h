#pragma once
// Dialogs answered by a script: each call takes the next queued answer and
// is recorded, so tests drive the window's commands offscreen.
#include <QFileInfo>
#include <deque>
#include <functional>
#include <optional>

#include "app/toolkit.h"

namespace tn::test {

class TScriptedDialogs final : public TDialogs {
public:
  using FileAnswer = std::function<bool(TFileDialogState &)>;

  // What was asked, in order.
  QStringList Confirms;
  QStringList Errors;
  QStringList Informs; // "caption: text"
  int FileDialogs = 0;
  QList<QColor> ColorStarts;
  QStringList InputCaptions, InputPrompts;
  QStringList FolderTitles, ColorTitles;
  // Answers that found no script: a test that asks more than it scripted fails.
  QStringList Unexpected;

  std::deque<TModalResult> ConfirmAnswers;
  std::deque<FileAnswer> FileAnswers;
  std::deque<std::optional<QColor>> ColorAnswers;
  std::deque<std::optional<QString>> FolderAnswers;
  std::deque<std::optional<QString>> InputAnswers;

  // The user picks these files (and the filter, when given).
  void Choose(QStringList files, int filterIndex = 0) {
    FileAnswers.push_back([files, filterIndex](TFileDialogState &d) {
      d.Files = d.MultiSelect ? files : QStringList{files.first()};
      d.FileName = files.first();
      if (filterIndex > 0)
        d.FilterIndex = filterIndex;
      return true;
    });
  }
  // The user types a name into a save dialog, which adds its default extension.
  void Type(const QString &name, int filterIndex = 0) {
    FileAnswers.push_back([name, filterIndex](TFileDialogState &d) {
      QString chosen = name;
      if (!d.DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        chosen += QLatin1Char('.') + d.DefaultExt;
      d.FileName = chosen;
      d.Files = {chosen};
      if (filterIndex > 0)
        d.FilterIndex = filterIndex;
      return true;
    });
  }
  void CancelFile() {
    FileAnswers.push_back([](TFileDialogState &) { return false; });
  }

  TModalResult Confirm(QWidget *, const QString &text, bool withCancel) override {
    Confirms << text;
    if (ConfirmAnswers.empty()) {
      Unexpected << QStringLiteral("confirm: ") + text;
      return withCancel ? TModalResult::Cancel : TModalResult::No;
    }
    TModalResult r = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return r;
  }
  void ErrorBox(QWidget *, const QString &text) override { Errors << text; }
  void Inform(QWidget *, const QString &caption, const QString &text) override {
    Informs << caption + QStringLiteral(": ") + text;
  }
  bool ExecuteFile(QWidget *, TFileDialogState &dialog) override {
    ++FileDialogs;
    LastFileDialog = dialog;
    if (FileAnswers.empty()) {
      Unexpected << QStringLiteral("file dialog");
      return false;
    }
    FileAnswer a = std::move(FileAnswers.front());
    FileAnswers.pop_front();
    return a(dialog);
  }
  bool ExecuteColor(QWidget *, TColorDialogState &dialog) override {
    ColorStarts << dialog.StartColor();
    ColorTitles << dialog.Title;
    if (ColorAnswers.empty()) {
      Unexpected << QStringLiteral("colour dialog");
      return false;
    }
    auto a = ColorAnswers.front();
    ColorAnswers.pop_front();
    if (!a)
      return false;
    dialog.Color = *a;
    return true;
  }
  bool BrowseFolder(QWidget *, const QString &title, QString &folder) override {
    FolderTitles << title;
    if (FolderAnswers.empty()) {
      Unexpected << QStringLiteral("folder picker");
      return false;
    }
    auto a = FolderAnswers.front();
    FolderAnswers.pop_front();
    if (!a)
      return false;
    folder = *a;
    return true;
  }
  bool InputQuery(QWidget *, const QString &caption, const QString &prompt,
                  QString &value) override {
    InputCaptions << caption;
    InputPrompts << prompt;
    InputStart = value;
    if (InputAnswers.empty()) {
      Unexpected << QStringLiteral("input query");
      return false;
    }
    auto a = InputAnswers.front();
    InputAnswers.pop_front();
    if (!a)
      return false;
    value = *a;
    return true;
  }

  TFileDialogState LastFileDialog; // as the last file dialog was opened
  QString InputStart;
};

} // namespace tn::test
