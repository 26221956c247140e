// Test control of the ladder: POST /__control/ladder {"studentId", "currentStep"}
// moves a student to another current step in the model itself, so every route
// sees the new step; /__control/reset brings the model back.
#include "routes/route_sets.h"
#include "routes/student_ladder.h"

void registerLadderRoutes(Router&, ServerState& state) {
    state.controlRoutes().add("POST", "/ladder", [&state](const Request& req) {
        const auto body = req.jsonObject();
        const QString id = body ? body->value("studentId").toString() : QString();
        const auto step = body ? intOf(*body, "currentStep") : std::nullopt;
        if (id.isEmpty() || !step || *step < 1) return badRequest(QStringLiteral("studentId va currentStep kerak"));
        QJsonArray students = state.list(QStringLiteral("students"));
        for (qsizetype i = 0; i < students.size(); ++i) {
            QJsonObject row = students.at(i).toObject();
            if (row.value("id").toString() != id) continue;
            QJsonObject stats = row.value("stats").toObject();
            stats.insert("currentStep", *step);
            row.insert("stats", stats);
            students.replace(i, row);
            state.setSection(QStringLiteral("students"), students);
            return Reply::ok(QJsonObject{{"studentId", id}, {"currentStep", *step}});
        }
        return Reply::error(404, QStringLiteral("O'quvchi topilmadi"));
    });
}
