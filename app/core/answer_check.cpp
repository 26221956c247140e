#include "core/answer_check.h"

#include <algorithm>
#include <array>

namespace {

// Apostrophe look-alikes, each read as U+0027.
constexpr std::array<char16_t, 7> kApostrophes = {
    u'\u2018', u'\u2019', u'\u02BB', u'\u02BC', u'\u0060', u'\u00B4', u'\u2032'};

// Read as a blank. The straight apostrophe and the straight double quote are
// not in this set: they stay in the text.
constexpr std::array<char16_t, 22> kPunctuation = {
    u'.', u',', u'!', u'?', u';', u':', u'\u00AB', u'\u00BB', u'\u201C', u'\u201D', u'(',
    u')', u'[', u']', u'{', u'}', u'-', u'\u2013', u'\u2014', u'_', u'/', u'\\'};

template <size_t N>
bool oneOf(const std::array<char16_t, N>& set, char16_t c) {
    return std::find(set.begin(), set.end(), c) != set.end();
}

// Unicode white space: QChar::isSpace covers tabs, line breaks, the no-break
// space and the other space separators; U+FEFF is white space to the regular
// expressions answers were first checked with.
bool isWhite(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

// Removes one leading English article and the blanks after it, unless nothing would remain.
QString withoutArticle(const QString& text) {
    static const std::array<QLatin1String, 3> articles = {
        QLatin1String("the"), QLatin1String("a"), QLatin1String("an")};
    for (const QLatin1String& article : articles) {
        if (!text.startsWith(article)) continue;
        qsizetype i = article.size();
        if (i >= text.size() || !isWhite(text.at(i))) continue;
        while (i < text.size() && isWhite(text.at(i))) ++i;
        const QString rest = text.mid(i);
        return rest.isEmpty() ? text : rest;
    }
    return text;
}

// Whether the words of phrase occur in text as a contiguous run.
bool containsPhrase(const QString& text, const QString& phrase) {
    const QStringList words = text.split(QLatin1Char(' '));
    const QStringList needle = phrase.split(QLatin1Char(' '));
    if (needle.size() > words.size()) return false;
    for (qsizetype i = 0; i + needle.size() <= words.size(); ++i) {
        bool all = true;
        for (qsizetype j = 0; j < needle.size() && all; ++j) all = words.at(i + j) == needle.at(j);
        if (all) return true;
    }
    return false;
}

}  // namespace

QString normalizeAnswer(const QString& text) {
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    bool pendingBlank = false;
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        if (oneOf(kApostrophes, u)) c = QLatin1Char('\'');
        if (oneOf(kPunctuation, u) || isWhite(c)) {
            pendingBlank = true;
            continue;
        }
        // Runs collapse to one blank; blanks at either end are dropped.
        if (pendingBlank && !out.isEmpty()) out.append(QLatin1Char(' '));
        pendingBlank = false;
        out.append(c);
    }
    return out;
}

QStringList answerVariants(const QString& expected) {
    QStringList variants;
    for (const QString& piece : expected.split(QLatin1Char(';'))) {
        QString v = normalizeAnswer(piece);
        if (!v.isEmpty()) variants.append(std::move(v));
    }
    return variants;
}

bool answerMatches(const QString& given, const QString& expected) {
    const QString g = normalizeAnswer(given);
    if (g.isEmpty()) return false;
    const QString g2 = withoutArticle(g);
    const QStringList variants = answerVariants(expected);
    return std::any_of(variants.begin(), variants.end(), [&](const QString& v) {
        return v == g || withoutArticle(v) == g2;
    });
}

int matchOptionIndex(const QString& spoken, const QStringList& options) {
    const QString t = normalizeAnswer(spoken);
    if (t.isEmpty()) return -1;
    QList<int> exact;
    QList<int> phrase;
    for (int i = 0; i < int(options.size()); ++i) {
        if (answerMatches(spoken, options.at(i))) {
            exact.append(i);
            continue;
        }
        const QStringList variants = answerVariants(options.at(i));
        if (std::any_of(variants.begin(), variants.end(),
                        [&](const QString& v) { return containsPhrase(t, v); }))
            phrase.append(i);
    }
    if (exact.size() == 1) return exact.first();
    if (!exact.isEmpty()) return -1;
    return phrase.size() == 1 ? phrase.first() : -1;
}
