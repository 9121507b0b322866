// Test helper: answers the modal windows a flow opens (login dialog, message boxes, print
// preview), in order, from a script of handlers. Each window is handed to the next handler once
// it is shown, inside its own event loop; a window no handler is left for is noted and closed, so
// a flow never hangs. Every window's title and text (message boxes) is recorded.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace terravtest {

class ModalDriver : public QObject {
 public:
  using Handler = std::function<void(QWidget*)>;

  struct Seen {
    QString title;
    QString text;  // a message box's text, empty otherwise
    bool unexpected = false;
  };

  ModalDriver() { qApp->installEventFilter(this); }
  ~ModalDriver() override { qApp->removeEventFilter(this); }

  // Adds a handler for the next modal window.
  void Then(Handler handler) { handlers_.push_back(std::move(handler)); }
  // Accepts the next modal window (a message box: its OK).
  void ThenAccept() {
    Then([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  }
  // Accepts the next modal window, a message box, with its text into *text.
  void ThenAcceptNoting(QString* text) {
    Then([text](QWidget* w) {
      *text = static_cast<QMessageBox*>(w)->text();
      static_cast<QDialog*>(w)->accept();
    });
  }

  const std::vector<Seen>& SeenWindows() const { return seen_; }
  bool AllHandled() const { return handlers_.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow() && widget->isModal()) {
        QPointer<QWidget> window(widget);
        QTimer::singleShot(0, this, [this, window] {
          if (window && window->isVisible()) Handle(window);
        });
      }
    }
    return false;
  }

 private:
  void Handle(QWidget* window) {
    Seen seen{window->windowTitle(), QString(), false};
    if (auto* box = qobject_cast<QMessageBox*>(window)) seen.text = box->text();
    if (handlers_.empty()) {
      seen.unexpected = true;
      seen_.push_back(seen);
      if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
      } else {
        window->close();  // a modal main window (the template editor)
      }
      return;
    }
    seen_.push_back(seen);
    Handler handler = std::move(handlers_.front());
    handlers_.pop_front();
    handler(window);
  }

  std::deque<Handler> handlers_;
  std::vector<Seen> seen_;
};

}  // namespace terravtest
