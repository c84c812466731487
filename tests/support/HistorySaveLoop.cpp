// Saves chained comparisons into a mole history until it is killed; the kill test of
// tests/history runs it and kills it at random moments. Prints "saved <id>" after each save.
//   history-save-loop LIBRARY SCRATCH ROUND
#include "history/MoleHistory.h"
#include "support/HistoryInputs.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString library = QString::fromLocal8Bit(argv[1]);
    const QDir scratch(QString::fromLocal8Bit(argv[2]));
    const int round = std::atoi(argv[3]);
    varnel::MoleHistory history(library);
    if (!history.open() || history.isReadOnly()) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(history.error()));
        return 1;
    }
    // Photographs large enough that copying them takes a while.
    QString previous = historytest::WritePhotograph(scratch.filePath(QString("loop-%1-0.jpg").arg(round)), round, 400000);
    for (int i = 1; i < 1000; ++i) {
        const QString next = historytest::WritePhotograph(scratch.filePath(QString("loop-%1-%2.jpg").arg(round).arg(i)),
                                                          round * 1000 + i, 400000 + i);
        std::vector<historytest::MoleSpec> moles;
        for (int m = 0; m < 30; ++m) {
            moles.push_back({false, m, 20.0 + 11 * (m % 10), 20.0 + 30 * (m / 10), 2.0, 100 + m});
            moles.push_back({true, 100 + m, 20.0 + 11 * (m % 10), 20.0 + 30 * (m / 10), 2.0 + 0.01 * i, m});
        }
        const QDateTime base(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        const auto input = historytest::MakeInput(round % 2 ? "Back" : "Arm, left", previous, next, base.addDays(i - 1),
                                                  base.addDays(i), moles, QSize(400, 300));
        const auto id = history.save(input);
        if (!id) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(history.error()));
            return 1;
        }
        std::printf("saved %lld\n", static_cast<long long>(*id));
        std::fflush(stdout);
        previous = next;
    }
    return 0;
}
