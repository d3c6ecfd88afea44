// Effect files: any bytes give a preprocessed text and a parsed effect, or the preprocessor's and
// parser's own errors. One include name ("inc.fxh") resolves, to the same input, so include handling
// and its limits are reached too.
#include <cstdint>
#include <string>

#include "Platform/Fx/EffectParser.h"
#include "Platform/Fx/Preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const fx::IncludeCallback include = [&source](const std::string& name, std::string& contents, std::string& error) {
    if (name != "inc.fxh") {
      error = "absent";
      return false;
    }
    contents = source;
    return true;
  };
  fx::Diagnostics diagnostics;
  fx::Preprocessed preprocessed;
  if (!fx::Preprocess(source, "fuzz.fx", include, preprocessed, diagnostics)) return 0;
  fx::parse::Effect effect;
  if (fx::parse::ParseEffect(preprocessed, effect, diagnostics)) {
    for (const auto& p : effect.parameters) (void)fx::parse::ValueCount(effect, p.type);
  }
  return 0;
}
