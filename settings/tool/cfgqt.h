// The settings tool's Qt Widgets form: shows the form model's records and hands every user event
// to the model's handler, with the widgets' own signals blocked while the model sets them, so that
// a check or radio set from code runs its handler only when the model says so.
#pragma once

#include <QDialog>

#include "settings/tool/cfgform.h"

// Questions as Qt message boxes.
struct CfgQtMessageBox final : CfgMessageBox {
  bool askYesNo(const std::string& text, const std::string& caption) override;
  // Also written to standard error, for a run from a terminal; a harness's PEMCOR_QUIT_AFTER
  // closes it like the form.
  void tell(const std::string& text, const std::string& caption) override;
};

class CfgQtForm : public QDialog {
 public:
  // Builds the controls and runs the model's start-up (FormCreate).
  explicit CfgQtForm(TConfig* model, QWidget* parent = nullptr);
  // Shows the model's state in every widget.
  void sync();
  TConfig* model() const { return model_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TConfig* model_;
  bool syncing_ = false;
  bool centred_ = false;
  bool framed_ = false;  // centred again once a window manager's frame was known
  // Places the form, frame included, in the middle of the screen.
  void centre();
  // Runs a handler of the model and shows its outcome; closes the form when the model closed.
  template <class F>
  void run(F&& handler);
};
