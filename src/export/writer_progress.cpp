#include "export/writer_progress.h"
