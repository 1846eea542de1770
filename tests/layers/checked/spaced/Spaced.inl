  #  include   "shell/MainForm.h"
