#define F(a,b) (a+b)
#if defined(F) && 2*3>5
#include "inc.fxh"
#endif
float x = F(1, 2);
