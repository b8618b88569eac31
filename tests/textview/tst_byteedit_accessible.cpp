#include <QTest>
class TestByteEditAccessible : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestByteEditAccessible)
#include "tst_byteedit_accessible.moc"
