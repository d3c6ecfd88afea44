#pragma once
// The archive library creates the descriptor of a file itself and leaves it behind when the file turns
// out to be damaged halfway. A scope around each read takes note of the descriptor created inside it
// and deletes it when the read fails; a read that succeeds keeps it.
namespace descs {

class BasicDesc;

class DescReadScope {
 public:
  DescReadScope();
  ~DescReadScope();
  DescReadScope(const DescReadScope&) = delete;
  DescReadScope& operator=(const DescReadScope&) = delete;

  // The read succeeded: the descriptor belongs to the caller.
  void Keep() { created_ = nullptr; }

  // Called by every descriptor as it is made and destroyed.
  static void Created(BasicDesc* desc);
  static void Destroyed(BasicDesc* desc);

 private:
  DescReadScope* outer_;
  BasicDesc* created_ = nullptr;
};

}  // namespace descs
