#pragma once
// Where the icons came from, as the window tells it: an icon's file, its
// resource (number or name, and language) or its .ico file, and its image
// count; and the window title naming the files the set came from.
#include <QString>
#include <string>

namespace tn {

class TAdvancedIcon;
class TIconList;

// One line for the status bar:
// "shell32.dll: resource 184, language 1033; 7 images".
QString IconOriginLine(const TAdvancedIcon &icon);
// The icon list's tooltip: the name, then one line each for the file (its
// whole path), the resource and the images.
QString IconOriginToolTip(const std::string &name, const TAdvancedIcon &icon);
// "shell32.dll — Quenvik Tessellon"; icons of several files: the first and
// "+N" ("shell32.dll +2 — ..."); no icons: the application title alone.
QString WindowTitleOf(const TIconList &icons);

} // namespace tn
