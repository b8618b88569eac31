#include <QTest>

class Tst_textview : public QObject {
    Q_OBJECT
};

QTEST_MAIN(Tst_textview)
#include "tst_textview.moc"
