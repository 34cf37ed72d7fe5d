#pragma once
// For tests that drive a real modal dialog: act runs on the modal widget as
// soon as one is up.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tn::test {

inline void WhenModal(std::function<void(QWidget *)> act) {
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget *w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start();
}

} // namespace tn::test
