// The icon list's model, its comparison and sort, and the image list layout.
#include <QAbstractItemModelTester>
#include <QTest>
#include <random>

#include "app/icontreemodel.h"
#include "app/pagebox.h"

using namespace tn;

namespace {

// An icon without images gets image index -1, one with images shows its first. The icon index
// identifies a row after sorting has moved it.
TIconNodeData Node(int iconIndex, std::string name, int count, int size) {
  TIconNodeData n;
  n.IconIndex = iconIndex;
  n.ImageIndex = count > 0 ? 0 : -1;
  n.Name = std::move(name);
  n.ImageCount = count;
  n.Size = size;
  return n;
}

// Reads the rows from top to bottom, so the result is the display order and not the order of the
// icon indexes.
QStringList Names(const TIconTreeModel &m) {
  QStringList out;
  for (int r = 0; r < m.rowCount(); ++r)
    out << QString::fromStdString(m.Row(r).Name);
  return out;
}

} // namespace

class ViewsTest : public QObject {
  Q_OBJECT
private slots:
  void modelPassesTheItemModelTesterThroughResetUpdateAndSort() {
    TIconTreeModel model;
    // Attached before the first rows are set, so it watches each reset, update and sort below; in
    // QtTest mode a broken model rule fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetRows({Node(0, "b", 2, 300), Node(1, "a", 1, 100), Node(2, "c", 0, 0)});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 4);
    // Points at "a" in row 1. A sort has to move persistent indexes along with the rows, or
    // selections would end up on other icons.
    QPersistentModelIndex kept = model.index(1, 1);
    model.SortRows(1, Qt::AscendingOrder);
    QCOMPARE(Names(model), (QStringList{"a", "b", "c"}));
    QCOMPARE(kept.row(), 0); // follows its row
    // The row number is the displayed one. With c raised from 0 to 50, sizes are 300, 100 and 50,
    // which gives b, a, c in descending order.
    model.UpdateRow(2, Node(2, "c", 1, 50));
    model.SortRows(3, Qt::DescendingOrder);
    QCOMPARE(Names(model), (QStringList{"b", "a", "c"}));
    model.SetRows({});
    QCOMPARE(model.rowCount(), 0);
    // In an empty model index(0, 0) is itself invalid, and data() must answer it with an empty
    // variant instead of reading a row.
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
  }

  void cellTextsHeadersAndAlignments() {
    TIconTreeModel model;
    model.SetRows({Node(0, "SHELL32_0", 7, 123456)});
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QString());
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(),
             QStringLiteral("SHELL32_0"));
    QCOMPARE(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("7"));
    QCOMPARE(model.data(model.index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("123456"));
    const QStringList headers{"", "Name", "Image count", "Size [B]"};
    for (int c = 0; c < 4; ++c)
      QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    // Masks out the vertical flags, so that only left or right is compared.
    auto align = [&](int c) {
      return model.data(model.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>() &
             Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(align(0), Qt::AlignLeft);
    QCOMPARE(align(1), Qt::AlignLeft);
    QCOMPARE(align(2), Qt::AlignRight);
    QCOMPARE(align(3), Qt::AlignRight);
  }

  void compareVariantsByTheKindOfTheFirstValue() {
    QCOMPARE(CompareVariants(3, 5), -1);
    QCOMPARE(CompareVariants(5, 5), 0);
    // 2^40 has 32 zero low bits: cut to an int it would be 0 and compare as less than 5.
    QCOMPARE(CompareVariants(qlonglong(1) << 40, 5), 1);
    // Subtracting would give -4294967295, which wraps to 1 in 32 bits and reverses the answer.
    QCOMPARE(CompareVariants(-2147483647 - 1, 2147483647), -1); // no 32-bit overflow
    // Compared as whole numbers both would be 1 and come out equal.
    QCOMPARE(CompareVariants(1.5, 1.25), 1);
    QCOMPARE(CompareVariants(QByteArray("abc"), QByteArray("abd")), -1);
    QCOMPARE(CompareVariants(QByteArray("same"), QByteArray("same")), 0);
    // Letter case is significant: the two never compare equal, in either order.
    const int r = CompareVariants(QByteArray("name"), QByteArray("Name"));
    QVERIFY(r != 0);
    QCOMPARE(CompareVariants(QByteArray("Name"), QByteArray("name")), -r);
  }

  void treeCompareNodesLeavesColumnZeroEqual() {
    // a is lower in name and count but higher in size, so a mix-up of columns shows in the sign.
    TIconNodeData a = Node(0, "a", 1, 10), b = Node(1, "b", 2, 5);
    QCOMPARE(TreeCompareNodes(a, b, 0), 0);
    QCOMPARE(TreeCompareNodes(a, b, -1), 0);
    QCOMPARE(TreeCompareNodes(a, b, 1), -1);
    QCOMPARE(TreeCompareNodes(a, b, 2), -1);
    QCOMPARE(TreeCompareNodes(a, b, 3), 1);
  }

  void sortIsAStableSortByTreeCompareNodesInBothDirections() {
    // The fixed seed gives the same rows on each run. 400 rows over 10 names, 4 counts and 6 sizes
    // make plenty of ties, which is where stability shows.
    std::mt19937 rng(7);
    std::vector<TIconNodeData> rows;
    const char *names[] = {"alpha", "Alpha", "beta", "Beta", "gamma",
                           "a",     "A",     "b_1",  "b_10", "b_2"};
    for (int i = 0; i < 400; ++i)
      rows.push_back(Node(i, names[rng() % 10], static_cast<int>(rng() % 4),
                          static_cast<int>(rng() % 6) * 100));
    for (int column = 1; column <= 3; ++column)
      for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        std::vector<TIconNodeData> expected = rows;
        // Descending turns the comparison round instead of reversing the sorted rows, so ties keep
        // their order in both directions.
        std::stable_sort(expected.begin(), expected.end(), [&](const auto &x, const auto &y) {
          int r = TreeCompareNodes(x, y, column);
          return order == Qt::AscendingOrder ? r < 0 : r > 0;
        });
        TIconTreeModel model;
        model.SetRows(rows);
        model.SortRows(column, order);
        QCOMPARE(model.rowCount(), static_cast<int>(expected.size()));
        // Icon indexes are unique here, so comparing them tells tied rows apart as well.
        for (int r = 0; r < model.rowCount(); ++r)
          QCOMPARE(model.Row(r).IconIndex, expected[static_cast<std::size_t>(r)].IconIndex);
      }
  }

  void equalRowsKeepThePreviousOrder() {
    TIconTreeModel model;
    model.SetRows(
        {Node(0, "d", 1, 10), Node(1, "b", 1, 20), Node(2, "c", 1, 10), Node(3, "a", 1, 20)});
    model.SortRows(1, Qt::DescendingOrder); // d c b a
    model.SortRows(3, Qt::AscendingOrder);  // size 10: d c; size 20: b a
    QCOMPARE(Names(model), (QStringList{"d", "c", "b", "a"}));
    // Merely reversing the ascending result would give a, b, c, d.
    model.SortRows(3, Qt::DescendingOrder); // size 20 first, ties in place
    QCOMPARE(Names(model), (QStringList{"b", "a", "d", "c"}));
  }

  void findNodeIsTheFirstRowInDisplayOrder() {
    TIconTreeModel model;
    model.SetRows({Node(2, "x", 1, 1), Node(0, "y", 1, 1), Node(1, "z", 1, 1)});
    // The answer is a row, not an icon index: icon 0 stands in row 1. An icon that is not listed
    // gives -1.
    QCOMPARE(model.FindNode(0), 1);
    QCOMPARE(model.FindNode(2), 0);
    QCOMPARE(model.FindNode(3), -1);
  }

  void pageItemLayoutOfTheSixteenPixelExample() {
    // Item 68 high (column 64 + 4), 16 x 16 image, text height 13.
    const TPageItemLayout l = PageItemLayout(QRect(0, 100, 255, 68), 64, 16, 16, 13, 13);
    QCOMPARE(l.ImageX, 24);
    QCOMPARE(l.ImageY, 100 + 26);
    QCOMPARE(l.Line1X, 64);
    QCOMPARE(l.Line1Y, 100 + 21);
    QCOMPARE(l.Line2X, 64);
    QCOMPARE(l.Line2Y, 100 + 36);
  }

  void pageItemLayoutOfAHundredTwentyEightPixelIcon() {
    const TPageItemLayout l = PageItemLayout(QRect(0, 0, 255, 132), 128, 128, 128, 13, 13);
    QCOMPARE(l.ImageX, 0);
    QCOMPARE(l.ImageY, 2);
    QCOMPARE(l.Line1X, 128);
    QCOMPARE(l.Line1Y, 2 + (128 - 26) / 2);
    // A small image in the same wide column: (128 - 16) / 2 = 56 across, (132 - 16) / 2 = 58 down.
    const TPageItemLayout s = PageItemLayout(QRect(0, 0, 255, 132), 128, 16, 16, 13, 13);
    QCOMPARE(s.ImageX, 56);
    QCOMPARE(s.ImageY, 58);
  }
};

QTEST_MAIN(ViewsTest)
#include "views_test.moc"
