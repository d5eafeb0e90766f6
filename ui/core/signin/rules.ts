// Field rules of the sign-in form and the change-password dialog. The sign-in rules take
// every account the users page can make: user names of 3 to 25 characters, passwords of 4 or more.
import type { FormItemRule } from 'element-plus'

export const USERNAME_MIN = 3
export const USERNAME_MAX = 25
export const PASSWORD_MIN = 4
export const NEW_PASSWORD_MIN = 6

const onBlur = 'blur' as const

// Shared with the users page, so every account it makes can sign in.
export const usernameLengthRule: FormItemRule = {
  min: USERNAME_MIN,
  max: USERNAME_MAX,
  message: `Username must be between ${USERNAME_MIN} and ${USERNAME_MAX} characters`,
  trigger: onBlur,
}
export const passwordLengthRule: FormItemRule = {
  min: PASSWORD_MIN,
  message: `Password must be at least ${PASSWORD_MIN} characters`,
  trigger: onBlur,
}

export const signInRules: Record<'username' | 'password', FormItemRule[]> = {
  username: [{ required: true, message: 'Please enter your username', trigger: onBlur }, usernameLengthRule],
  password: [{ required: true, message: 'Please enter your password', trigger: onBlur }, passwordLengthRule],
}

// The sign-in page checks its fields itself, the way the form library reads these rules: the
// first failing rule's message, or '' when all pass. An empty value fails only a required rule;
// lengths count characters as typed (blanks included, a surrogate pair as one).
export function firstFailure(rules: readonly FormItemRule[], value: string): string {
  const length = [...value].length
  for (const { required, min, max, message } of rules) {
    const failed = value === '' ? required : (min !== undefined && length < min) || (max !== undefined && length > max)
    if (failed) return String(message)
  }
  return ''
}

export function changePasswordRules(newPassword: () => string): Record<string, FormItemRule[]> {
  return {
    currentPassword: [{ required: true, message: 'Please enter your current password', trigger: onBlur }],
    newPassword: [
      { required: true, message: 'Please enter your new password', trigger: onBlur },
      { min: NEW_PASSWORD_MIN, message: `New password must be at least ${NEW_PASSWORD_MIN} characters`, trigger: onBlur },
    ],
    confirmPassword: [
      { required: true, message: 'Please confirm your new password', trigger: onBlur },
      {
        validator: (_rule, value, callback) =>
          value === newPassword() ? callback() : callback(new Error('Passwords do not match')),
        trigger: onBlur,
      },
    ],
  }
}
