// The main window over a set of 32767 icons: rebuilding the list, one full
// sort, and painting the list, whose cost must not grow with the row count.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

#include "app/mainwindow.h"
#include "gui/windowaccess.h"
#include "imaging/dibformat.h"

namespace {

constexpr int kMaxIcons = 32767;

void Put32(std::vector<std::uint8_t> &b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 4-bit DIB icon image of a square pattern, so painting has pixels to draw.
std::vector<std::uint8_t> Dib4(int size, unsigned seed) {
  std::vector<std::uint8_t> b;
  Put32(b, tn::dib::kInfoHeaderSize);
  Put32(b, static_cast<std::uint32_t>(size));
  Put32(b, static_cast<std::uint32_t>(2 * size));
  b.push_back(1);
  b.push_back(0);
  b.push_back(4);
  b.push_back(0);
  for (int i = 0; i < 6; ++i)
    Put32(b, 0);
  for (std::uint32_t i = 0; i < 16; ++i)
    Put32(b, (i * 0x111111u + seed * 0x010203u) & 0xFFFFFFu);
  const auto xorRow = static_cast<int>(tn::dib::RowStride(static_cast<std::size_t>(size), 4));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < xorRow; ++x)
      b.push_back(static_cast<std::uint8_t>((x + y + seed) * 0x11));
  const auto andRow = static_cast<int>(tn::dib::RowStride(static_cast<std::size_t>(size), 1));
  b.insert(b.end(), static_cast<std::size_t>(andRow * size), 0);
  return b;
}

void FillSet(tn::TWorkspace &ws, int count) {
  std::mt19937 rng(42);
  tn::TIconList &icons = ws.WorkSet().Icons();
  icons.Clear();
  icons.Reserve(static_cast<std::size_t>(count));
  static const char *const kBases[] = {"shell32", "Moricons", "imageres", "DDORes", "pifmgr"};
  for (int i = 0; i < count; ++i) {
    auto icon = std::make_unique<tn::TAdvancedIcon>();
    const int images = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < images; ++k) {
      auto image = std::make_unique<tn::TIconImage>();
      const std::uint8_t sizes[] = {16, 24, 32, 48};
      image->Width = image->Height = sizes[k];
      image->BitCount = 4;
      image->Planes = 1;
      if (sizes[k] <= 32) { // the images a row can show carry their bytes
        image->Data = Dib4(sizes[k], static_cast<unsigned>(i));
        image->BytesInRes = static_cast<std::uint32_t>(image->Data.size());
      } else {
        image->BytesInRes = 40 + 64 + static_cast<std::uint32_t>(rng() % 4096);
      }
      icon->Images().Add(std::move(image));
    }
    std::string name = std::string(kBases[rng() % 5]) + "_" + std::to_string(rng() % 100000);
    icons.AddIcon(std::move(name), std::move(icon));
  }
}

struct Window {
  tn::Twnd_tn_Main window{{}};
  tn::TMainWindowTestAccess w{window};
  explicit Window(int count) {
    FillSet(w.Workspace(), count);
    w.RefreshList();
    w.Workspace().SetModified(false);
    window.show();
    QCoreApplication::processEvents();
  }
};

void BM_RefreshList(benchmark::State &state) {
  Window win(kMaxIcons);
  for (auto _ : state)
    win.w.RefreshList();
  state.counters["rows"] = win.w.TreeModel()->rowCount();
}
BENCHMARK(BM_RefreshList)->Unit(benchmark::kMillisecond);

void BM_SortColumn(benchmark::State &state) {
  Window win(kMaxIcons);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    win.w.RefreshList(); // back to set order, so every sort does the full work
    state.ResumeTiming();
    win.w.TreeHeaderClick(column);
  }
}
BENCHMARK(BM_SortColumn)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// One full repaint of the visible part of the list (pictures decoded at the
// first paint and then drawn from the cache).
void BM_PaintTree(benchmark::State &state) {
  Window win(static_cast<int>(state.range(0)));
  QWidget *viewport = win.w.Tree()->viewport();
  QImage canvas(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&canvas);
    viewport->render(&p);
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PaintTree)->Arg(100)->Arg(kMaxIcons)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
