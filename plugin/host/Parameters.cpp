/*
 * Hands each definition to the host's addParam in the listed order and sets the count only after
 * all were accepted; parameter-change commands need nothing.
 */
#include "Parameters.h"

#include "ShadeliftParameters.h"

namespace shadelift {

host::ErrorCode setupParameters(const host::InData& inData, host::OutData& outData) {
    for (const host::ParamDef& definition : parameterDefinitions())
        if (const host::ErrorCode error = inData.interact.addParam(inData.effectRef, -1, &definition))
            return error;
    outData.numParams = parameterCount;
    return host::noError;
}

host::ErrorCode acknowledgeParameterChange() { return host::noError; }

}  // namespace shadelift
