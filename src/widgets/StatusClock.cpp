/*
 * Two labels rewrite their own text on a timer, every two seconds for memory and every second for
 * the clock. Each constructor also refreshes at once, so the pane is not blank until the first
 * tick.
 */
#include "widgets/StatusClock.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include "print/ValueText.h"

FreeMemoryPane::FreeMemoryPane(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("paneMemory"));
    connect(&timer_, &QTimer::timeout, this, &FreeMemoryPane::refresh);
    timer_.start(2000);
    refresh();
}

int FreeMemoryPane::freeMemoryPercent() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString text = QString::fromLatin1(meminfo.readAll());
    const auto kb = [&](const char* key) {
        // Multiline mode lets ^ match at the start of each line. A key that is absent captures
        // nothing and yields 0.
        const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+)").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1).toLongLong();
    };
    const qint64 total = kb("MemTotal");
    // A missing total gives -1 instead of a division by zero. With 16000000 kB in total and
    // 4000000 available the result is 25; fractions are cut off.
    return total > 0 ? int(kb("MemAvailable") * 100 / total) : -1;
}

void FreeMemoryPane::refresh() {
    const int percent = freeMemoryPercent();
    setText(percent < 0 ? QStringLiteral("Свободно памяти: нет сведений")
                        : QStringLiteral("Свободно памяти: %1%").arg(percent));
}

ClockPane::ClockPane(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("paneClock"));
    // The screen reader reads the date and time as the name, what they are as the description.
    setAccessibleDescription(QStringLiteral("Дата и время"));
    setAlignment(Qt::AlignCenter);
    connect(&timer_, &QTimer::timeout, this, &ClockPane::refresh);
    timer_.start(1000);
    refresh();
}

void ClockPane::refresh() {
    const QLocale locale;
    // One reading serves both date and time, so they cannot disagree around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    setText(locale.toString(now.date(), QLocale::LongFormat) + QLatin1Char(' ') +
            locale.toString(now.time(), print::longTimeFormat(locale)));
}
