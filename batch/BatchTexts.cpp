#include "batch/BatchTexts.h"

namespace tarvelin::texts {

const std::string_view batchHelpHint = "Hilfe: tarvelin-batch --help";

} // namespace tarvelin::texts
