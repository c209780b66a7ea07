/*
 * Sets the telemetry opt-out variable to 1 only while it is unset, keeping any value the user
 * chose.
 */
#include "RuntimeTelemetry.h"

#include "platform/Environment.h"

namespace synaplex {

void keepRuntimeTelemetryOff() {
    if (!platform::environmentVariable(runtimeTelemetryOptOut))
        platform::setEnvironmentVariable(runtimeTelemetryOptOut, "1");
}

}  // namespace synaplex
