// The question bank's "Lug'atdan" tooltip carries the server's vocabulary
// text: whatever it holds, the tooltip reads exactly as sent.
#include <QtGui/QTextDocument>

#include <gtest/gtest.h>

#include "screens/super_admin/questions_section.h"

TEST(QuestionRules, TooltipShowsServerTextAsIs) {
  for (const char* sent : {"apple — olma", "<b>qalin</b>", "<img src=\"file:///etc/passwd\">", "a & b < c",
                           "birinchi\nikkinchi", "&lt;i&gt;"}) {
    SCOPED_TRACE(sent);
    const QString text = QString::fromUtf8(sent);
    const QString tip = question_rules::plainTooltip(text);
    ASSERT_TRUE(Qt::mightBeRichText(tip)) << "a tooltip reads it as the markup it is";
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), text);
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << "no markup of the server's survives";
  }
}
