/*
 * Builds the window that picks an import folder and starts the import from it. The "..." button
 * runs the chooser, which keeps the confirmed folder in directory_; start() hands that folder to
 * command_, and the window closes as accepted only when the command returns true. bindDataModule()
 * creates command_ and connects "Старт", so it has to be called once before the button does
 * anything.
 */
#include "import/TFormImport.h"

#include <QDir>
#include <QGridLayout>

#include "browse/SearchControls.h"
#include "import/ImportCommand.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Settings.h"

const QString FolderChooser::kTitle = QStringLiteral("Выберите папку");
const QString TFormImport::kCaption = QStringLiteral("Импорт данных");
const QString TFormImport::kNoPathText = QStringLiteral("Выберите путь к импортируемым данным");

const QString FolderChooser::kLastFolderKey = QStringLiteral("Folders/Import");

bool FolderChooser::execute() {
    // The stored folder serves only while directory_ is empty; after a choice in this run the
    // chooser opens at that choice.
    const QString start = directory_.isEmpty() ? Settings::textValue(kLastFolderKey) : directory_;
    const QString chosen = Dialogs::instance().chooseFolder(kTitle, start);
    // An empty answer means the user cancelled: directory_ and the stored setting keep their
    // values.
    if (chosen.isEmpty()) {
        return false;
    }
    directory_ = chosen;
    Settings::setValue(kLastFolderKey, chosen);
    return true;
}

TFormImport::TFormImport(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormImport"));
    setWindowTitle(kCaption);
    setFixedSize(420, 130);
    paintSilver(this);
    auto* layout = new QGridLayout(this);
    labDir = new QLabel(kNoPathText, this);
    labDir->setObjectName(QStringLiteral("labDir"));
    labDir->setAccessibleDescription(QStringLiteral("Путь к импортируемым данным"));
    labDir->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    labDir->setAlignment(Qt::AlignCenter);
    labDir->setWordWrap(true);
    labDir->setMinimumHeight(48);
    layout->addWidget(labDir, 0, 0);
    btnDir = new QPushButton(QStringLiteral("..."), this);
    btnDir->setObjectName(QStringLiteral("btnDir"));
    btnDir->setAccessibleName(QStringLiteral("Выбрать папку"));
    btnDir->setFixedWidth(28);
    layout->addWidget(btnDir, 0, 1);
    buttonBar = new QDialogButtonBox(this);
    buttonBar->setObjectName(QStringLiteral("buttonBar"));
    btnStart = buttonBar->addButton(QStringLiteral("Старт"), QDialogButtonBox::ActionRole);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnCancel = buttonBar->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = buttonBar->addButton(QDialogButtonBox::Help);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setText(QStringLiteral("Справка"));
    btnHelp->setEnabled(false);
    layout->addWidget(buttonBar, 1, 0, 1, 2);
    connect(btnDir, &QPushButton::clicked, this,
            [this] { runGuarded([this] { chooseFolder(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where ImportCommand is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
TFormImport::~TFormImport() = default;

void TFormImport::bindDataModule(TDM& dm, ProgressDisplay& progress,
                                 std::function<void()> connectTest) {
    command_ = std::make_unique<importing::ImportCommand>(dm, progress, std::move(connectTest));
    // Connected after command_ is set, so start() can use it without a test. A second call would
    // add a second connection, and one click would then start twice.
    connect(btnStart, &QPushButton::clicked, this, [this] { start(); });
}

void TFormImport::chooseFolder() {
    // The label changes only on a confirmed choice, so it keeps matching directory().
    if (selDir.execute()) {
        labDir->setText(QDir::toNativeSeparators(selDir.directory()));
    }
}

void TFormImport::start() {
    // The folder is empty when none was chosen, and the command gets it as it is. On false the
    // window stays open for another try.
    if (command_->Start(selDir.directory())) {
        accept();
    }
}
