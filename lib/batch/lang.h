#ifndef ORVELLO_LIB_BATCH_LANG_H_
#define ORVELLO_LIB_BATCH_LANG_H_

namespace orvello::batch {

// The language of the batch's messages and report (text.h has the texts).
enum class Lang { kEn, kFr };

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_LANG_H_
