/*
 * Builds a Qt Test program around a QObject that declares no test slots.
 */
#include <QTest>

class Tst_conversion : public QObject {
    Q_OBJECT
};

QTEST_MAIN(Tst_conversion)
#include "tst_conversion.moc"
