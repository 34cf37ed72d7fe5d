// Placeholder until the icon renderer lands: images make no handle yet.
#include "iconmodel/hiresicon.h"
#include "iconmodel/iconimage.h"

namespace tn {
HICON TIconImage::GetHandle() const { return FHandle; }
std::unique_ptr<THiResIcon> TIconImage::CreateIcon() const { return nullptr; }
void TIconImage::Draw(TCanvas &, int, int) const {}
} // namespace tn
