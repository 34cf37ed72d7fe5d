#pragma once
// The addresses behind the about box's two links, kept in one place.
#include <QString>

namespace tn::about_settings {

// The copyright line opens a new message to this address.
inline QString ContactEmail() { return QStringLiteral("tessellon@quenvik.example"); }
// The logo opens this page.
inline QString WebPage() { return QStringLiteral("https://www.quenvik.example/tessellon/"); }

} // namespace tn::about_settings
