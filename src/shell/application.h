// The application object: its title and icon, the application message box,
// and the error box for exceptions that leave an event handler.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <utility>

#include "platform/io_error.h"

class QIcon;

namespace ostrovane {

// Message box flags: buttons in the low bits, the icon above them.
enum TBoxFlags : unsigned {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_ICONSTOP = 0x10,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};
// The button that closed a box.
enum TBoxResult : int { IDOK = 1, IDCANCEL = 2 };

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  TApplication(TApplication&&) = delete;
  TApplication& operator=(TApplication&&) = delete;

  void SetTitle(const QString& title);
  const QString& Title() const { return FTitle; }
  void SetIcon(const QIcon& icon);
  // The first window made; boxes open over it when no window is active.
  void SetMainForm(QWidget* form);
  QWidget* MainForm() const { return FMainForm; }

  // Modal to the whole application; the window that was active before is
  // active again afterwards.
  int MessageBox(const QString& text, const QString& caption, unsigned flags);

  // The error box: the message and a full stop, the title as caption, a stop
  // icon and one OK button. The silent abort shows nothing.
  void ShowException(const std::exception& error);

  // Runs one event handler. Exceptions must not cross Qt's event loop, so
  // every handler is dispatched through here and its exception ends here.
  template <class Handler>
  void Dispatch(Handler&& handler) noexcept {
    try {
      std::forward<Handler>(handler)();
    } catch (const std::bad_alloc&) {
      ShowException(Exception(kNotEnoughMemory));
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowException(Exception("Unknown error"));
    }
  }

  // A slot that dispatches the handler; arguments of the signal are dropped.
  template <class Handler>
  auto Bind(Handler handler) {
    return [this, handler](auto&&...) { Dispatch(handler); };
  }

 private:
  QString FTitle;
  QPointer<QWidget> FMainForm;
};

// The one application object, valid while the program runs.
extern TApplication* Application;

}  // namespace ostrovane
