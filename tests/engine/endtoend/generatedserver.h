#pragma once

// A generated database served by the TDS test server and reached through the engine front over
// the real SQL service, as the front's own tests reach theirs.

#include "tests/engine/plentortesting.h"
#include "tests/engine/support/fillchecks.h"

namespace vintrell::engine::testing {

struct GeneratedServer : FrontRig
{
    explicit GeneratedServer(const GeneratedSchema &generated) : FrontRig(generated.description), schema(generated) { }

    /// The committed rows of every table of the generated database.
    DatabaseRows rows() const { return ReadDatabase(*server.server, schema.description); }

    const GeneratedSchema &schema;
};

} // namespace vintrell::engine::testing
