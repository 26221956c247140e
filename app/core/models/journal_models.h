// Records of the hourly journal, the mentor's board, talks and red list, and
// the percent rating.
#pragma once

#include "core/models/progress_models.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct JournalEntry {
    QString id;  // the server's id, or "local-" + client id while in the outbox
    QString timeLabel;
    QString text;
    bool isDone = false;
    // The same fallback is written again in fromJson, so change both, or records built in the
    // client and parsed ones will differ.
    QString doneLabel = QStringLiteral("Jarayonda");

    static JournalEntry fromJson(const QJsonObject& o);
};

struct JournalHours {
    // Has to match the fallback in fromJson: this one serves an absent hours object, that one an
    // object without a count.
    qint64 count = 16;

    static JournalHours fromJson(const std::optional<QJsonObject>& o);
};

struct MentorNoteCard {
    QString text;
    QString mentorName;
    QString title = QStringLiteral("Mentor izohi");

    static MentorNoteCard fromJson(const QJsonObject& o);
};

struct JournalDay {
    QString date;
    QString dateTitle;
    bool isToday = false;
    JournalHours hours;
    // A ready-made text, not computed from items or hours; adding an entry to items does not
    // change it.
    QString countLabel = QStringLiteral("0/16");
    QString currentHourLabel;
    bool canWriteNow = false;
    QString promptLabel;
    bool currentHourFilled = false;
    QList<JournalEntry> items;
    std::optional<MentorNoteCard> mentorNote;

    static JournalDay fromJson(const QJsonObject& o);
};

struct MentorJournalRow {
    QString studentId;
    QString fullName;
    QString summaryLabel;
    // Independent of noteText as far as the type goes, so test the optional itself before reading
    // the note.
    bool hasNote = false;
    QString noteStateLabel = QStringLiteral("Izohsiz");
    std::optional<QString> quote;
    std::optional<QString> noteText;
    std::optional<qint64> gapDays;

    bool operator==(const MentorJournalRow&) const = default;
    static MentorJournalRow fromJson(const QJsonObject& o);
};

struct MentorJournalBoard {
    QString date;
    QString dateTitle;
    QString dayLabel;
    qint64 uncommented = 0;
    QList<MentorJournalRow> items;

    // Compares rows in order through MentorJournalRow's own operator, labels included, so a
    // changed wording or row order makes the boards unequal.
    bool operator==(const MentorJournalBoard&) const = default;
    static MentorJournalBoard fromJson(const QJsonObject& o);
};

struct MentorTalkRow {
    QString dateLabel;
    bool isDone = false;
    QString mentorName;
    std::optional<QString> note;

    static MentorTalkRow fromJson(const QJsonObject& o);
};

struct MentorRedRow {
    // Held as a member, not a base, so the student's fields are reached through row.
    RedListRow row;
    bool talkedToday = false;
    std::optional<QString> lastTalkLabel;

    static MentorRedRow fromJson(const QJsonObject& o);
    // The two texts differ just in the closing check mark, which shows that today's talk has taken
    // place.
    QString talkLabel() const {
        return talkedToday ? QStringLiteral("Suhbat o'tkazildi ✓") : QStringLiteral("Suhbat o'tkazildi");
    }
};

struct RatingRow {
    std::optional<qint64> position;
    QString positionLabel = QStringLiteral("—");
    QString fullName;
    QString displayName;
    bool isMe = false;
    QString percentLabel;
    bool isRedList = false;
    QString subLabel;
    qint64 daysSinceEnroll = 0;

    static RatingRow fromJson(const QJsonObject& o);
};

struct RatingBoard {
    QList<RatingRow> items;
    // A separate copy of the user's own row; changing it does not touch a row in items.
    std::optional<RatingRow> me;
    // Belongs to me: while me is unset, the parser leaves this false and note empty.
    bool inTop = false;
    std::optional<QString> note;

    static RatingBoard fromJson(const QJsonObject& o);
};

enum class RatingScope { branch, network };

// "branch" or "network".
QString ratingScopeWire(RatingScope s);
