#pragma once

class QDialog;

// A number field shown red holds an entry it did not take (ZqDoubleSpinBox).
// A dialog's OK asks here before it writes anything: while such a field is
// shown, the dialog stays open on it and says which field and why.
namespace ZqRefusedField {
// True when OK (or apply) must write nothing and leave `dialog` open: the
// field's tab is shown, the field focused, and the operator told which
// field and why.
bool stopsWrite(QDialog *dialog);
} // namespace ZqRefusedField
