#pragma once

#include <QStringList>

class QCoreApplication;

// Installs Qt's own Russian texts of the standard dialogs (qtbase_ru from the system's Qt
// translations) and, behind them, the few texts that translation lacks (the type column of the
// file dialogs). Returns the translation files loaded.
QStringList loadQtTranslations(QCoreApplication& app);
