/*
 * A fixed-size dialog that collects one measurement's drawing path, resolution, scale, category
 * and section side, and writes them into shared run variables (chemin_image, echelle, resolution,
 * categorie, coupe, cancel). The injected Prompts object chooses the file, shows the error
 * messages and asks the resolution question. Every show that the program requests centres the
 * dialog and resets its inputs through FormShow. Button2Click checks the inputs in order and
 * accepts only when all of them pass. reject is routed to Button3Click, so any close other than
 * "OK" leaves cancel set.
 */
#include "Unit2.h"

#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "Calc.h"
#include "Unit1.h"

// The example pictures are compiled into the front end's library; this keeps
// them linked in.
static void InitExamplePictures() { Q_INIT_RESOURCE(Orvello); }

namespace orvello {

TForm2::TForm2(Prompts prompts, QWidget* parent) : QDialog(parent), prompts_(std::move(prompts)) {
  // Runs before setupUi because the form's pictures are loaded from these resources. The macro is
  // wrapped outside the namespace, as Qt requires.
  InitExamplePictures();
  setupUi(this);
  // CustomizeWindowHint drops the default decorations, so only the title bar remains, with no
  // close button or system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Freezes the size the form was designed at, so minimumSize equals maximumSize.
  setFixedSize(size());
  // Labels fit their captions; the category buttons grow to theirs when the
  // font is wider than the form was drawn for.
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label7}) {
    label->adjustSize();
  }
  ComboBox1->addItems(SideChoices());
  // Widens the list to fit its longest item, but never narrows it below its designed width.
  ComboBox1->resize(std::max(ComboBox1->width(), ComboBox1->sizeHint().width()),
                    ComboBox1->height());
  for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
    button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
  }
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
  // toggled fires on both checking and unchecking, so leaving category 3 enables the list again.
  connect(RadioButton3, &QRadioButton::toggled, this, &TForm2::RadioButton3Change);
}

void TForm2::FormShow() {
  SpinEdit1->setValue(kResolutionStart);
  Edit1->setText(QStringLiteral("1"));
  Label1->setText(QStringLiteral("Non choisi"));
  Label1->adjustSize();
  Label6->clear();
  for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
    // Auto-exclusive buttons refuse to become unchecked while they are exclusive, so exclusivity
    // is switched off to clear them and then restored.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  }
  ComboBox1->setCurrentIndex(0);
  // Called directly because unchecking an already unchecked button emits no signal, and the list
  // must still end up enabled.
  RadioButton3Change();
}

void TForm2::RadioButton3Change() { ComboBox1->setEnabled(!RadioButton3->isChecked()); }

void TForm2::Button1Click() {
  const QString path = prompts_.choose_picture(this);
  // An empty path means the file dialog was cancelled, so the earlier choice stays in place.
  if (path.isEmpty()) return;
  chemin_image = path;
  Label1->setText(path);
  Label1->adjustSize();
  const std::optional<int> recorded = FileResolution(path);
  // The label is cleared when the file records no resolution or cannot be read.
  Label6->setText(recorded ? QStringLiteral("Le fichier indique %1 ppp").arg(*recorded)
                           : QString());
}

void TForm2::Button2Click() {
  if (chemin_image.isEmpty()) {
    prompts_.tell(this, QStringLiteral("Erreur ! Veuillez sélectionner une image !"));
    return;
  }
  const std::optional<double> scale = ParseScale(Edit1->text());
  if (!scale) {
    prompts_.tell(this, QStringLiteral("Erreur ! Format d'échelle incorrect !"));
    return;
  }
  echelle = *scale;
  if (!RadioButton1->isChecked() && !RadioButton2->isChecked() && !RadioButton3->isChecked()) {
    prompts_.tell(this, QStringLiteral("Erreur ! Veuillez sélectionner une catégorie !"));
    return;
  }
  // Commits any text still being edited in the field, so both the comparison and the stored value
  // use the field's current value.
  SpinEdit1->interpretText();
  const std::optional<int> recorded = FileResolution(chemin_image);
  // Only a recorded value inside the field's bounds is offered. For example, a file recording 72
  // with a field of 100 to 10000 is not asked about.
  if (recorded && *recorded >= kResolutionMin && *recorded <= kResolutionMax &&
      *recorded != SpinEdit1->value()) {
    const int typed = SpinEdit1->value();
    const int choice =
        prompts_.ask(this, ResolutionMismatch(*recorded, typed),
                     {QStringLiteral("Utiliser %1 ppp").arg(*recorded),
                      QStringLiteral("Garder %1 ppp").arg(typed), QStringLiteral("Annuler")});
    // Answer 0 takes the file's value and 1 keeps the typed one. Any other answer returns with the
    // dialog open, and only echelle has been written.
    if (choice == 0) {
      SpinEdit1->setValue(*recorded);
    } else if (choice != 1) {
      return;
    }
  }
  resolution = SpinEdit1->value();
  // One button is known to be checked, since the check above returned otherwise.
  categorie = RadioButton1->isChecked() ? 1 : RadioButton2->isChecked() ? 2 : 3;
  coupe = categorie == 3 ? SectionSide::kAuto : SideOfChoice(ComboBox1->currentIndex());
  cancel = false;
  accept();
}

void TForm2::Button3Click() {
  cancel = true;
  // Calls the base class explicitly, because this class's reject calls back into Button3Click.
  QDialog::reject();
}

void TForm2::reject() { Button3Click(); }

void TForm2::showEvent(QShowEvent* event) {
  // A window that the window system shows again (after minimising) keeps
  // its inputs.
  if (!event->spontaneous()) {
    // screen() can be null, and centring is skipped in that case.
    if (const QScreen* screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    // Resets the inputs before the base class shows the dialog.
    FormShow();
  }
  QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // Neither button is the cancel button: Escape leaves the dialog open.
  if (event->key() == Qt::Key_Escape) {
    // Accepting the key here keeps QDialog from treating Escape as reject.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace orvello
