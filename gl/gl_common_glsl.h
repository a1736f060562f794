#pragma once
// The common helper block put between the version line and every fragment body: hashes, value
// noise, colour and one-pixel anti-aliasing helpers. It declares no uniforms, inputs or outputs and
// begins and ends with a line break.
namespace fx {

extern const char* const kCommonGlsl;

}  // namespace fx
