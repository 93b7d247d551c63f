#pragma once
// Progress of a long movie operation (flatten, save, export) in the
// progress dialog, with a cancel question when the user presses an abort
// key. The movie toolbox calls the procedure with open (0), update (1,
// with the fraction done as 16.16) and close (2).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "movie/Movies.h"
#include "ui/UiTypes.h"

constexpr UINT kProgressDialogTemplate = 19016;
constexpr UINT kStrProgressTitle = 57344;
constexpr UINT kStrCancelOperationQuestion = 21502;

// The dialog a progress procedure shows.
class ProgressDialogPort {
 public:
  virtual ~ProgressDialogPort() = default;
  // kind 0: text and fraction; 1: the fraction.
  virtual void Update(short kind, const std::string& text, float fraction) = 0;
  virtual void Repaint() = 0;
};

struct ProgressServices {
  std::function<std::unique_ptr<ProgressDialogPort>()> openDialog;
  // Whether Esc or Ctrl+C was pressed since the last look.
  std::function<bool()> abortKeyPressed;
  // Yes (true) or No to the question.
  std::function<bool(const std::string& question)> askCancel;
  std::function<std::string(UINT id)> loadString;
};

// The program's own: the progress dialog kProgressDialogTemplate, the abort-key poll (Enter
// is not an abort key here: it may be the key that started the
// operation), and a Yes/No box.
ProgressServices DefaultProgressServices();

// Takes the key presses waiting and answers whether Esc, Ctrl+C or
// Ctrl+Break is among them; keys after it stay queued.
bool ProgressAbortKeyPressed();

class CQTProgressProc {
 public:
  // Installs itself as the movie's progress procedure (a null movie: none).
  CQTProgressProc(Movie movie, UINT textId, bool cancellable,
                  ProgressServices services = DefaultProgressServices());
  virtual ~CQTProgressProc();
  CQTProgressProc(const CQTProgressProc&) = delete;
  CQTProgressProc& operator=(const CQTProgressProc&) = delete;

  // One call of the movie toolbox: 0 goes on, -128 cancels. Once the
  // dialog is closed, the operation has finished: no key turns it into a
  // failure then.
  OSErr Progress(int16_t message, Fixed fractionDone);
  bool DialogOpen() const { return dialog_ != nullptr; }

  // The procedure to install; `refcon` is the object.
  static OSErr Procedure(Movie movie, int16_t message, int16_t operation, Fixed fraction,
                         long refcon);

 private:
  Movie movie_;
  UINT textId_;
  bool cancellable_;
  ProgressServices services_;
  std::unique_ptr<ProgressDialogPort> dialog_;
};

// The same for a movie exporter; the exporter's caller installs Procedure.
class CQTExportProgressProc : public CQTProgressProc {
 public:
  CQTExportProgressProc(UINT textId, bool cancellable,
                        ProgressServices services = DefaultProgressServices())
      : CQTProgressProc(nullptr, textId, cancellable, std::move(services)) {}
};

// The progress of an operation that reports the fraction it has done (an
// export, a saved copy): the cancellable dialog opens at the first report
// and closes when this goes. A report answers false once the user cancels.
class FractionProgress {
 public:
  explicit FractionProgress(UINT textId, ProgressServices services = DefaultProgressServices())
      : progress_(textId, true, std::move(services)) {}
  ~FractionProgress() {
    if (opened_) progress_.Progress(2, 0x10000);
  }
  FractionProgress(const FractionProgress&) = delete;
  FractionProgress& operator=(const FractionProgress&) = delete;

  bool Report(double fraction) {
    if (!opened_) {
      opened_ = true;
      if (progress_.Progress(0, 0) != noErr) return false;
    }
    return progress_.Progress(1, static_cast<Fixed>(fraction * 65536.0)) == noErr;
  }

 private:
  CQTExportProgressProc progress_;
  bool opened_ = false;
};
