/*
 * Checks that text written through the wrapper reaches Qt's clipboard unchanged as plain text,
 * with spaces, non-ASCII characters and the newline intact. It also checks that clear empties the
 * clipboard and that writing works again afterwards.
 */
#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(QtClipboard, WritesPlainTextAndClears)
{
    platform::QtClipboard clipboard;
    const QString text = u"  Grüße, ⌘V\nsecond line "_s;
    EXPECT_TRUE(clipboard.writeText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats().contains(u"text/plain"_s), true);

    clipboard.clear();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_TRUE(clipboard.writeText(u"again"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"again"_s);
}
