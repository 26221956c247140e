/*
 * Checks how a given answer is compared with the expected text, one table of rows for each of the
 * larger functions. Normalizing evens out case, blanks, punctuation and apostrophes; the expected
 * text is split at semicolons into variants; matching then compares the two sides with a leading
 * article dropped. Picking an option by spoken text builds on the same ideas but also finds an
 * option inside a longer phrase. Rows share no state, so they can be added or moved freely, and a
 * row's name is printed when it fails.
 */
#include "core/answer_check.h"

#include <gtest/gtest.h>

namespace {

TEST(AnswerCheck, Normalize) {
    struct Row {
        const char* name;
        QString input;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"blanks, typographic apostrophe, case, punctuation",
         QString::fromUtf8("  Don\u2019t  STOP!! "), "don't stop"},
        {"hyphen is a blank", "well-known", "well known"},
        {"guillemets dropped", QString::fromUtf8("\u00ABSalom\u00BB"), "salom"},
        {"left single quote becomes an apostrophe", QString::fromUtf8("o\u2018qituvchi"), "o'qituvchi"},
        {"every apostrophe look-alike", QString::fromUtf8("a\u2018b\u2019c\u02BBd\u02BCe`f\u00B4g\u2032h"),
         "a'b'c'd'e'f'g'h"},
        {"every punctuation mark", QString::fromUtf8("a.b,c!d?e;f:g\u201Ch\u201Di(j)k[l]m{n}o\u2013p\u2014q_r/s\\t"),
         "a b c d e f g h i j k l m n o p q r s t"},
        {"no-break space is white space", QString::fromUtf8("red\u00A0car"), "red car"},
        {"tab is white space", "red\tcar", "red car"},
        {"line break and narrow no-break space", QString::fromUtf8("\nred\u202F car\r\n"), "red car"},
        {"straight double quote stays", "say \"hi\"", "say \"hi\""},
        {"straight apostrophe stays", "it's", "it's"},
        {"punctuation only", "?!...", ""},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        // Both sides are turned into std::string so that a failure prints readable text.
        EXPECT_EQ(normalizeAnswer(row.input).toStdString(), row.expected.toStdString()) << "row: " << row.name;
    }
}

TEST(AnswerCheck, Variants) {
    // The input splits into four pieces: the first two are trimmed and lowercased, the two blank
    // ones vanish. The article in "an apple" survives, so dropping it is left to the matching.
    EXPECT_EQ(answerVariants(" Apple ; an apple;;"), (QStringList{"apple", "an apple"}));
    // The result is an empty list, not a list holding an empty text, which would equal an answer
    // that normalizes to nothing.
    EXPECT_TRUE(answerVariants(";;;").isEmpty());
}

TEST(AnswerCheck, Matches) {
    struct Row {
        const char* name;
        QString given;
        QString expected;
        bool matches;
    };
    // An article is dropped on either side only when a word follows it: "the" stays "the", while
    // "a n" becomes "n" and so differs from "an".
    const std::vector<Row> rows = {
        {"article on the given side", "The apple", "apple;an apple", true},
        {"article on the expected side", "apple", "the apple", true},
        {"an article alone is not removed", "the", "the", true},
        {"article alone does not match the empty rest", "the", "apple", false},
        {"second variant", "olma", "apple; Olma", true},
        {"typographic apostrophe against straight", QString::fromUtf8("o\u2019qituvchi"), "o'qituvchi", true},
        {"no-break space and tab against blanks", QString::fromUtf8("red\u00A0\tcar"), "red car", true},
        {"double quote is kept, so it matters", "\"car\"", "car", false},
        {"empty answer", "", "apple", false},
        {"punctuation-only answer", "...", "apple", false},
        {"only separators expected", "apple", ";;", false},
        {"different word", "pear", "apple", false},
        {"article 'a' before a word starting with n", "an", "a n", false},
        {"word beginning like an article", "anapple", "apple", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(answerMatches(row.given, row.expected), row.matches)
            << "row: " << row.name << " (given \"" << row.given.toStdString() << "\", expected \""
            << row.expected.toStdString() << "\")";
    }
}

TEST(AnswerCheck, OptionIndex) {
    struct Row {
        const char* name;
        QString spoken;
        QStringList options;
        // Zero-based place in options; -1 covers both no match and a tie.
        int index;
    };
    // Whole-text matches are tried before phrases: "red car" picks option 1 although "car" occurs
    // in it too, while "my red car" holds both options as phrases and gives -1.
    const std::vector<Row> rows = {
        {"one exact match", "car", {"red car", "car"}, 1},
        {"two exact matches", "car", {"car", "car;auto"}, -1},
        {"one phrase match", "i think red car please", {"red car", "blue car"}, 0},
        {"two phrase matches", "my red car", {"car", "red car"}, -1},
        {"whole words only", "cards", {"car"}, -1},
        {"exact beats phrase", "red car", {"car", "red car"}, 1},
        {"phrase through a variant", "it is an auto i think", {"bike", "car;auto"}, 1},
        {"empty spoken text", "", {"car"}, -1},
        {"no options", "car", {}, -1},
        {"no-break space in the spoken text", QString::fromUtf8("blue\u00A0car"), {"red car", "blue car"}, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(matchOptionIndex(row.spoken, row.options), row.index) << "row: " << row.name;
    }
}

}  // namespace
