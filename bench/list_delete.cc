// "删除" on a 100,000-row list selected with Ctrl+A, pressed through the real window, once with
// the list at the top and once after Ctrl+End (offscreen). The time includes the view catching
// up: its relayout and repaint after the rows have gone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "shell/item_list_view.h"
#include "shell/main_window.h"
#include "shell/user_dialogs.h"

namespace kestrune {
namespace {

void DeleteSelected(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool atEnd = state.range(1) != 0;
  QTemporaryDir home;
  for (auto _ : state) {
    state.PauseTiming();
    auto context = std::make_shared<ShellContext>();
    context->runDirectory = home.path().toStdString();
    auto window = std::make_unique<MainWindow>(context);
    window->show();
    window->SelectNavItem(2);  // the collect page, where the list is
    ItemListView* view = window->findChild<ItemListView*>(QStringLiteral("itemList"));
    for (int r = 0; r < rows; ++r) {
      const std::string id = std::to_string(100000000 + r);
      view->AppendRow({"item " + id, "12.50", "http://item.taobao.com/item.htm?id=" + id, id});
    }
    view->setFocus();
    QCoreApplication::processEvents();
    if (atEnd) QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
    if ((atEnd && view->verticalScrollBar()->value() == 0) ||
        view->SelectedRows().size() != static_cast<std::size_t>(rows)) {
      state.SkipWithError("the list is not scrolled and selected as asked");
      break;
    }
    state.ResumeTiming();

    window->findChild<QPushButton*>(QStringLiteral("deleteRows"))->click();
    QCoreApplication::processEvents();
    view->repaint();

    state.PauseTiming();
    if (view->RowCount() != 0) {
      state.SkipWithError("rows left after the delete");
      break;
    }
    window.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(DeleteSelected)
    ->ArgNames({"rows", "at_end"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kestrune::UserDialogs::SetTestMode(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
