#include "core/services/stalker/stalker_envelope.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

using Outcome = StalkerEnvelopeOutcome;

const char* nameOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::ok: return "ok";
        case Outcome::authFailure: return "authFailure";
        case Outcome::accountBlocked: return "accountBlocked";
        case Outcome::macRejected: return "macRejected";
        case Outcome::malformed: return "malformed";
    }
    return "?";
}

TEST(StalkerEnvelopeTest, ReplyTexts) {
    const struct {
        QByteArray body;
        Outcome outcome;
        const char* js;  // compact JSON of js when ok
    } cases[] = {
        {"Authorization failed.", Outcome::authFailure, nullptr},
        {"authorization failed 1", Outcome::authFailure, nullptr},
        {"Authorization failed.\n", Outcome::authFailure, nullptr},
        {"  AUTHORIZATION FAILED \r\n 12 \t", Outcome::authFailure, nullptr},
        {"\xEF\xBB\xBF"
         "Authorization failed.\xC2\xA0",
         Outcome::authFailure, nullptr},
        {"Authorization failed!", Outcome::malformed, nullptr},
        {"Access denied 403", Outcome::accountBlocked, nullptr},
        {"access denied.", Outcome::accountBlocked, nullptr},
        {"Unauthorized request.", Outcome::macRejected, nullptr},
        {"unauthorized request", Outcome::macRejected, nullptr},
        {R"({"js":{"token":"abc"}})", Outcome::ok, R"({"token":"abc"})"},
        {R"({"js":null})", Outcome::ok, "none"},
        {R"({"js":false,"text":"x"})", Outcome::ok, "false"},
        {"Warning: something in /var/www/portal.php on line 3\n{\"js\":[1,2]}", Outcome::ok, "[1,2]"},
        {"\xEF\xBB\xBF{\"js\":\"\"}\n\n", Outcome::ok, R"("")"},
        {"{\"js\":\"caf\xC3\xA9 \xFF\"}", Outcome::ok, "\"caf\xC3\xA9 \xEF\xBF\xBD\""},
        // A number beyond what its type holds costs that value only, not the reply.
        {R"({"js":{"a":1e400,"b":2}})", Outcome::ok, R"({"a":null,"b":2})"},
        {R"({"js":[123456789012345678901234,"x"]})", Outcome::ok, nullptr},
        {"{\"js\":[\"\xFF\",-1e400,3]}", Outcome::ok, "[\"\xEF\xBF\xBD\",null,3]"},
        {R"({"js":[1e400,1.2.3]})", Outcome::malformed, nullptr},
        {R"({"js":1} trailing)", Outcome::malformed, nullptr},
        {R"({"data":1})", Outcome::malformed, nullptr},
        {R"({"js":1)", Outcome::malformed, nullptr},
        {R"([{"js":1}])", Outcome::malformed, nullptr},
        {R"(["js"])", Outcome::malformed, nullptr},
        {"", Outcome::malformed, nullptr},
        {"OK", Outcome::malformed, nullptr},
    };
    for (const auto& c : cases) {
        const StalkerEnvelope envelope = parseStalkerEnvelope(c.body);
        EXPECT_STREQ(nameOf(envelope.outcome), nameOf(c.outcome)) << c.body.toStdString();
        if (c.js && envelope.outcome == Outcome::ok) {
            const QByteArray got = envelope.js.isNone() ? QByteArray("none") : envelope.js.toJson();
            EXPECT_EQ(got.toStdString(), std::string(c.js)) << c.body.toStdString();
        }
    }
}

}  // namespace
