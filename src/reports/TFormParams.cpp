/*
 * Shows a small fixed-size dialog with two check boxes and hands their state over as the options
 * of report 1. The settings hold the lasting copy: the boxes are filled from them at construction
 * and again when the settings are cleared, and each toggle is written back at once. ask() shows
 * the window and then reads the boxes, whichever way it was closed.
 */
#include "reports/TFormParams.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "browse/SearchControls.h"
#include "seams/Dialogs.h"
#include "seams/Settings.h"
#include "widgets/Placement.h"

const QString TFormParams::kCaption = QStringLiteral("Параметры");

namespace {

const QString kGroupedKey = QStringLiteral("Report1/groupNames");
const QString kKitKey = QStringLiteral("Report1/kit");

}  // namespace

TFormParams::TFormParams(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormParams"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(269, 132);
    paintSilver(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    pageControl->setDocumentMode(true);
    pageControl->setFixedHeight(89);
    auto* page = new QWidget(pageControl);
    chbR1Grouped = new QCheckBox(QStringLiteral("Включать названия групп объектов учета"), page);
    chbR1Grouped->setObjectName(QStringLiteral("chbR1Grouped"));
    chbR1Grouped->setChecked(true);
    chbR1Grouped->move(8, 8);
    chbR1Compl = new QCheckBox(QStringLiteral("Включать комплектацию"), page);
    chbR1Compl->setObjectName(QStringLiteral("chbR1Compl"));
    chbR1Compl->move(8, 32);
    pageControl->addTab(page, QStringLiteral("Формирование перечня изделий"));
    layout->addWidget(pageControl);

    btnNext = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("Далее"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnNext->setAutoDefault(true);
    connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnNext);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    setTabOrder(chbR1Grouped, chbR1Compl);
    setTabOrder(chbR1Compl, btnNext);
    // Comes before the toggled connections below, so filling the boxes at construction does not
    // write the defaults into the settings.
    takeKeptChoices();
    Settings::whenCleared(this, [this] { takeKeptChoices(); });
    // Saved on the toggle and not on the button, so a choice is kept even when the window is
    // closed by its close box.
    connect(chbR1Grouped, &QCheckBox::toggled, this,
            [](bool on) { Settings::setValue(kGroupedKey, on); });
    connect(chbR1Compl, &QCheckBox::toggled, this,
            [](bool on) { Settings::setValue(kKitKey, on); });
}

void TFormParams::takeKeptChoices() {
    // The second argument applies when nothing is stored: group names on, kit components off.
    chbR1Grouped->setChecked(Settings::boolValue(kGroupedKey, true));
    chbR1Compl->setChecked(Settings::boolValue(kKitKey, false));
}

reports::Report1Options TFormParams::ask() {
    pageControl->setCurrentIndex(0);
    Dialogs::instance().showModal(this);
    return options();  // closing by the close box does not cancel the build
}

reports::Report1Options TFormParams::options() const {
    // The values fill Report1Options by position, so their order must match the order of its
    // fields: groups first, then the kit.
    return {chbR1Grouped->isChecked(), chbR1Compl->isChecked()};
}

void TFormParams::showEvent(QShowEvent* event) {
    centreOnDesktop(*this);
    QDialog::showEvent(event);
}
