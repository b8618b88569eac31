#include <QTest>

class Tst_numbertext : public QObject {
    Q_OBJECT
};

QTEST_MAIN(Tst_numbertext)
#include "tst_numbertext.moc"
